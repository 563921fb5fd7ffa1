/*
 * Gathers the calls that differ between Windows and Linux behind one set of functions:
 * command-line arguments, file identity, console output, system error boxes and picture memory.
 * Each function picks its branch when compiled, and where a system has no means it returns an
 * empty value or does nothing. fileIdentity underlies sameFile, and an empty identity never
 * matches anything. preparedPicture and releaseFilePages act only on Linux.
 */
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#include <shellapi.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

#ifdef Q_OS_WIN
// The program name ends at the first blank outside quotes; quotes only group, as the
// system's own parsing of the first argument does.
QString argumentTextOf(const QString &commandLine)
{
    // Example: for "C:\My App\v.exe" -x a, the blank inside the quotes is passed over, the scan
    // stops at the blank after the closing quote, the blanks are skipped and "-x a" is returned.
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
    // Skipping the separating blanks makes a command line holding only the program name give empty
    // text.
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
    // Empty text gives an empty list, not a list holding one empty argument.
    return text.isEmpty() ? QStringList() : QStringList{text};
#else
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
#endif
}

QStringList programArguments([[maybe_unused]] int argc, [[maybe_unused]] char *argv[])
{
    QStringList arguments;
#ifdef Q_OS_WIN
    int count = 0;
    // The array comes from the system and is freed with LocalFree; when splitting fails the list
    // stays empty. Entry 0 is the program name, so the loop starts at 1.
    if (wchar_t **split = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments << QString::fromWCharArray(split[i]);
        LocalFree(split);
    }
#else
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
#endif
    return arguments;
}

QByteArray fileIdentity(const QString &path)
{
#ifdef Q_OS_WIN
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too; asking only for attributes and
    // sharing every mode keeps this from clashing with whoever else holds the file open.
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                                    FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known)
        return {};
    // The file index comes in two 32-bit halves: high 1 and low 5 give 4294967301.
    return QByteArray::number(quint64(info.dwVolumeSerialNumber)) + ':'
        + QByteArray::number((quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
#else
    struct stat status {};
    // stat follows links, so a link and its target give one identity.
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return QByteArray::number(quint64(status.st_dev)) + ':' + QByteArray::number(quint64(status.st_ino));
#endif
}

bool sameFile(const QString &a, const QString &b)
{
    const QByteArray first = fileIdentity(a);
    // Checking the first for emptiness keeps two missing files from comparing equal.
    return !first.isEmpty() && first == fileIdentity(b);
}

void prepareViewerPlatform()
{
#ifdef Q_OS_WIN
    // Set only when unset, so a platform chosen in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=freetype");
#endif
}

void writeText(std::FILE *stream, const QString &text)
{
    // Flushing first keeps text already buffered in the stream ahead of this text.
    std::fflush(stream);
#ifdef Q_OS_WIN
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console, so output redirected to a file or pipe takes the
    // byte path below. WriteConsoleW counts UTF-16 units, which is what text.size() gives.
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

QImage preparedPicture([[maybe_unused]] QSize size, [[maybe_unused]] QImage::Format format)
{
#ifdef Q_OS_LINUX
    // Four bytes a pixel: 1000 by 500 pixels map 2,000,000 bytes, with rows of width times 4
    // bytes.
    const size_t bytes = size_t(size.width()) * size_t(size.height()) * 4;
    void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return {};
    // Both are hints: without them the memory is only faulted in later, as usual.
    madvise(memory, bytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    // A huge page at a time: while memory is being populated the process's other threads
    // cannot map any, and the main thread maps libraries and fonts meanwhile. In one call
    // it held Qt's start-up back by some 10-15 ms.
    constexpr size_t Chunk = size_t(2) << 20;
    // In 2 MiB chunks, 5 MiB is populated as 2, 2 and 1 MiB, the last cut by std::min.
    for (size_t at = 0; at < bytes; at += Chunk)
        madvise(static_cast<char *>(memory) + at, std::min(Chunk, bytes - at), MADV_POPULATE_WRITE);
#endif
    // The cleanup needs both the address and the length for munmap; QImage calls it when the
    // picture's last copy goes.
    struct Mapped {
        void *memory;
        size_t bytes;
    };
    return QImage(static_cast<uchar *>(memory), size.width(), size.height(), size.width() * 4, format,
                  [](void *mapped) {
                      const auto *region = static_cast<Mapped *>(mapped);
                      munmap(region->memory, region->bytes);
                      delete region;
                  },
                  new Mapped{memory, bytes});
#else
    // Elsewhere a null picture.
    return {};
#endif
}

void releaseFilePages([[maybe_unused]] const uchar *data, [[maybe_unused]] qint64 size)
{
#ifdef Q_OS_LINUX
    if (!data)
        return;
    // Start is rounded up and end down to page boundaries, so only pages wholly inside the range
    // are released: with 4096-byte pages, data at 5000 and size 10000 give 8192 to 12288, one
    // page.
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = uintptr_t(data);
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + uintptr_t(size)) & ~(page - 1);
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_DONTNEED);
#endif
}
