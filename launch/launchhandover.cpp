#include "launchhandover.h"

#include "platform/launchscope.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// What the viewer and a launch say to each other, a line each: the viewer greets with its
// process id (a launch lets that process come to the front), the launch asks it to show the
// spawn, the viewer answers once it has taken it.
constexpr char Greeting[] = "spawnmap ";
constexpr char ShowRequest[] = "show\n";
constexpr char Answer[] = "ok\n";
// Longer lines are not the launch's: the connection is dropped.
constexpr qint64 LongestLine = 64;

// How long a launch waits for the viewer to greet: a live viewer greets within milliseconds,
// whatever it is doing, so one that does not greet is stopped or not a viewer. The same time
// bounds a connection that has not asked, on the viewer's side.
constexpr int GreetingWait = 1000;   // milliseconds
// How long a launch that asked waits for the answer, and on the launch that holds the lock,
// before keeping a window of its own.
constexpr int AnswerWait = 15000;   // milliseconds
constexpr int LockWait = 5000;   // milliseconds
// The most connections a viewer holds at once; any more are cut off as they come.
constexpr qsizetype MostConnections = 32;
// A launch whose viewer ended before answering tries again, this many times in all.
constexpr int Attempts = 3;

// Reads one line of at most LongestLine bytes from `socket` by `deadline`; empty when none came.
QByteArray lineFrom(QLocalSocket &socket, const QDeadlineTimer &deadline)
{
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > LongestLine || socket.state() != QLocalSocket::ConnectedState
            || deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return socket.canReadLine() ? socket.readLine(LongestLine + 1) : QByteArray();
    }
    return socket.readLine(LongestLine + 1);
}

} // namespace

bool oneWindowChosen(const QString &programFolder)
{
    const QSettings settings(QDir(programFolder).filePath(QString::fromLatin1(SettingsFileName)), QSettings::IniFormat);
    // Group and key in any letter case, as Windows reads INI files (and Qt there): the same
    // file means the same on every system. The value is "true" as written here.
    bool chosen = false;
    for (const QString &key : settings.allKeys()) {
        if (key.compare(u"Viewer/OneWindow", Qt::CaseInsensitive) != 0)
            continue;
        if (settings.value(key).toString() != u"true")
            return false;
        chosen = true;
    }
    return chosen;
}

LaunchHandOver::LaunchHandOver(const QString &programFolder, QObject *parent)
    : QObject(parent)
{
    const QByteArray scope = viewerScope(programFolder);
    const QString key = QStringLiteral("spawnmap-")
        + QString::fromLatin1(QCryptographicHash::hash(scope, QCryptographicHash::Sha256).toHex().left(32));
    const QString lockName = key + QStringLiteral(".lock");
    // Without a folder of the user's own, or the folder itself, nobody is trusted: alone.
    const QString folder = scope.isEmpty() ? QString() : handOverFolder(lockName.size());
    if (folder.isEmpty())
        return;
    m_name = localServerName(folder, key);
    m_lockPath = QDir(folder).filePath(lockName);
}

LaunchHandOver::~LaunchHandOver() = default;

LaunchClaim LaunchHandOver::claim()
{
    if (m_name.isEmpty())
        return LaunchClaim::Alone;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        Offer offered = offer();
        std::optional<QLockFile> lock;
        if (offered == Offer::NoViewer) {
            // No viewer: one launch at a time looks again and, still finding none, listens.
            lock.emplace(m_lockPath);
            if (!lock->tryLock(LockWait))
                return LaunchClaim::Alone;
            offered = offer();
        }
        switch (offered) {
        case Offer::Taken:
            return LaunchClaim::HandedOver;
        case Offer::Unanswered:
        case Offer::Stranger:
            return LaunchClaim::Alone;
        case Offer::Dropped:
            continue;
        case Offer::NoViewer:
            break;
        }
        // Nobody answers on the name: what is left there is a killed viewer's.
        QLocalServer::removeServer(m_name);
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server->listen(m_name)) {
            delete m_server;
            m_server = nullptr;
            return LaunchClaim::Alone;
        }
        connect(m_server, &QLocalServer::newConnection, this, &LaunchHandOver::admit);
        return LaunchClaim::Listening;
    }
    return LaunchClaim::Alone;
}

LaunchHandOver::Offer LaunchHandOver::offer()
{
    QLocalSocket socket;
    const QDeadlineTimer greetingDeadline(GreetingWait);
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(int(greetingDeadline.remainingTime())))
        return socket.error() == QLocalSocket::SocketTimeoutError ? Offer::Unanswered : Offer::NoViewer;
    // Only a viewer of this user's own is told anything or believed.
    if (!peerIsThisUser(socket.socketDescriptor(), PeerEnd::Server))
        return Offer::Stranger;
    const QByteArray greeting = lineFrom(socket, greetingDeadline);
    if (!greeting.startsWith(Greeting))
        return socket.state() == QLocalSocket::ConnectedState ? Offer::Unanswered : Offer::Dropped;
    bool isNumber = false;
    const qint64 pid = greeting.mid(qsizetype(sizeof Greeting - 1)).trimmed().toLongLong(&isNumber);
    if (isNumber)
        allowForegroundTo(pid);
    socket.write(ShowRequest);
    socket.flush();
    // The viewer answers once it takes the spawn: as soon as it shows one, whatever box it
    // has open.
    const QByteArray answer = lineFrom(socket, QDeadlineTimer(AnswerWait));
    if (answer == Answer)
        return Offer::Taken;
    return socket.state() == QLocalSocket::ConnectedState ? Offer::Unanswered : Offer::Dropped;
}

void LaunchHandOver::admit()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Another user's process is never greeted; nor, past the bound, is anyone: a launch
        // cut off tries again.
        if (m_connections >= MostConnections || !peerIsThisUser(socket->socketDescriptor(), PeerEnd::Client)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // One that has not asked by the time a launch waits for the greeting is not a launch.
        QTimer::singleShot(GreetingWait, socket, [this, socket] {
            if (!std::count(m_waiting.begin(), m_waiting.end(), socket))
                socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, this,
                [this, socket] { m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), socket), m_waiting.end()); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        socket->write(Greeting + QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        socket->flush();
    }
}

void LaunchHandOver::read(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        if (socket->readLine(LongestLine + 1) != ShowRequest || std::count(m_waiting.begin(), m_waiting.end(), socket)) {
            socket->abort();
            return;
        }
        m_waiting.push_back(socket);
    }
    if (socket->bytesAvailable() > LongestLine) {
        socket->abort();
        return;
    }
    answerWaiting();
}

void LaunchHandOver::setAccepting(std::function<bool()> accepting)
{
    m_accepting = std::move(accepting);
    answerWaiting();
}

void LaunchHandOver::answerWaiting()
{
    if (m_waiting.empty() || !m_accepting || !m_accepting())
        return;
    for (QLocalSocket *socket : std::exchange(m_waiting, {})) {
        socket->write(Answer);
        socket->disconnectFromServer();
    }
    emit spawnHandedOver();
}
