#include "launchscope.h"

#include "platform.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

QByteArray viewerScope(const QString &folder)
{
    const QByteArray identity = fileIdentity(folder);
    if (identity.isEmpty())
        return {};
#ifdef Q_OS_WIN
    // Pipes are seen by every user and session of the machine.
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return identity + " user " + qgetenv("USERDOMAIN") + '\\' + qgetenv("USERNAME") + " session "
        + QByteArray::number(quint64(session));
#else
    // A user's desktop sessions are told apart by their display.
    return identity + " user " + QByteArray::number(quint64(getuid())) + " display " + qgetenv("WAYLAND_DISPLAY")
        + '/' + qgetenv("DISPLAY");
#endif
}

QString localServerName(const QString &key)
{
#ifdef Q_OS_WIN
    return key;
#else
    return runtimeFilePath(key);
#endif
}

QString runtimeFilePath(const QString &name)
{
#ifndef Q_OS_WIN
    // The user's own folder, which no other user can write in.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isAbsolute())
        return QDir(runtime).filePath(name);
#endif
    return QDir(QDir::tempPath()).filePath(name);
}

void allowForegroundTo([[maybe_unused]] qint64 pid)
{
#ifdef Q_OS_WIN
    AllowSetForegroundWindow(DWORD(pid));
#endif
}
