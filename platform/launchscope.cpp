#include "launchscope.h"

#include "platform.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#include <memory>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

#ifdef Q_OS_WIN

QString handOverFolder(qsizetype)
{
    // Under the user's profile, which other users cannot write in; the pipe's peers are
    // checked whatever the folder.
    return QDir::tempPath();
}

QString localServerName(const QString &, const QString &key)
{
    return key;
}

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// The user a process runs as (its token's user), or empty when it cannot be told.
QByteArray processUser(DWORD pid)
{
    const OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process)
        return {};
    HANDLE token = nullptr;
    if (!OpenProcessToken(process.get(), TOKEN_QUERY, &token))
        return {};
    const OwnedHandle ownedToken(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray information(qsizetype(size), '\0');
    if (size == 0 || !GetTokenInformation(token, TokenUser, information.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<const TOKEN_USER *>(information.constData())->User.Sid;
    if (!IsValidSid(sid))
        return {};
    return QByteArray(static_cast<const char *>(sid), qsizetype(GetLengthSid(sid)));
}

} // namespace

bool peerIsThisUser(qintptr descriptor, PeerEnd end)
{
    const auto pipe = reinterpret_cast<HANDLE>(descriptor);
    ULONG pid = 0;
    const BOOL known = end == PeerEnd::Server ? GetNamedPipeServerProcessId(pipe, &pid)
                                              : GetNamedPipeClientProcessId(pipe, &pid);
    if (!known || pid == 0)
        return false;
    DWORD session = 0, ownSession = 0;
    if (!ProcessIdToSessionId(pid, &session) || !ProcessIdToSessionId(GetCurrentProcessId(), &ownSession)
        || session != ownSession)
        return false;
    const QByteArray user = processUser(pid);
    return !user.isEmpty() && user == processUser(GetCurrentProcessId());
}

void allowForegroundTo(qint64 pid)
{
    AllowSetForegroundWindow(DWORD(pid));
}

#else

namespace {

// Whether `path` is a folder of this user's own that no one else can make files in: not a
// link, mode 0700, as Qt asks of the runtime folder.
bool isPrivateFolder(const QString &path)
{
    struct stat status {};
    return lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == geteuid() && (status.st_mode & 07777) == 0700;
}

} // namespace

QString handOverFolder(qsizetype nameLength)
{
    // A socket's path must fit the system's address, terminating zero included.
    constexpr qsizetype Longest = qsizetype(sizeof(sockaddr_un::sun_path)) - 1;
    const auto fits = [nameLength](const QString &folder) {
        return QFile::encodeName(folder).size() + 1 + nameLength <= Longest;
    };
    const QString runtime = QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (QDir::isAbsolutePath(runtime) && fits(runtime) && isPrivateFolder(runtime))
        return runtime;
    const QString own = QStringLiteral("spawnmap-%1").arg(geteuid());
    for (const QString &temporary : {QDir::tempPath(), QStringLiteral("/tmp")}) {
        const QString folder = QDir(temporary).filePath(own);
        if (!fits(folder))
            continue;
        // Made here, or found: either way it is used only if it is this user's alone. One that
        // someone else made first is not used at all.
        mkdir(QFile::encodeName(folder).constData(), 0700);
        return isPrivateFolder(folder) ? folder : QString();
    }
    return {};
}

QString localServerName(const QString &folder, const QString &key)
{
    return QDir(folder).filePath(key);
}

bool peerIsThisUser(qintptr descriptor, PeerEnd)
{
#ifdef SO_PEERCRED
    // The credentials the peer had when it connected or listened.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
        && length == sizeof credentials && credentials.uid == geteuid();
#else
    Q_UNUSED(descriptor);
    return false;
#endif
}

void allowForegroundTo(qint64) {}

#endif
