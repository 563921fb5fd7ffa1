/*
 * Each function hides one difference between Windows and Linux: the command line before Qt parses
 * it, the Qt platform set before the application object exists, console-aware text output, and
 * silenced system error boxes. On Linux most of these fall back to argv or do nothing.
 */
#include "platform.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_WIN
// The program name ends at the first blank outside quotes; quotes only group, as the
// system's own parsing of the first argument does.
QString argumentTextOf(const QString &commandLine)
{
    qsizetype i = 0;
    bool quoted = false;
    while (i < commandLine.size()) {
        const QChar c = commandLine[i];
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u' ' || c == u'\t'))
            break;
        ++i;
    }
    // Skips the blanks after the name, so the arguments start at their first letter: prog "x y"
    // gives "x y" with its quotes.
    while (i < commandLine.size() && (commandLine[i] == u' ' || commandLine[i] == u'\t'))
        ++i;
    return commandLine.mid(i);
}
#endif

} // namespace

QStringList launchArguments([[maybe_unused]] int argc, [[maybe_unused]] char *argv[])
{
#ifdef Q_OS_WIN
    const QString text = argumentTextOf(QString::fromWCharArray(GetCommandLineW()));
    // A command line holding only the name gives no arguments, not one empty argument.
    return text.isEmpty() ? QStringList() : QStringList{text};
#else
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
#endif
}

void prepareViewerPlatform()
{
#ifdef Q_OS_WIN
    // A platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=freetype");
#endif
}

void writeText(std::FILE *stream, const QString &text)
{
    std::fflush(stream);
#ifdef Q_OS_WIN
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console, so a redirected handle falls through to the UTF-8
    // bytes.
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode)) {
        DWORD written = 0;
        WriteConsoleW(handle, reinterpret_cast<const wchar_t *>(text.utf16()), DWORD(text.size()), &written, nullptr);
        return;
    }
    const QByteArray bytes = text.toUtf8();
#else
    const QByteArray bytes = text.toLocal8Bit();
#endif
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void suppressErrorDialogs()
{
#ifdef Q_OS_WIN
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#endif
}
