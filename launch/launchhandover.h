#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QLocalServer;
class QLocalSocket;

// The settings file beside the program; [Viewer] OneWindow=true there hands each launch from
// the browser to the viewer already running from that folder.
inline constexpr char SettingsFileName[] = "spawnmap.ini";

// Whether spawnmap.ini in `programFolder` says OneWindow=true in its [Viewer] group, group and
// key in any letter case (on every system, as Windows reads them). No file, a file that cannot
// be read, or any other value: every launch has its own window.
bool oneWindowChosen(const QString &programFolder);

// How a launch from the browser went.
enum class LaunchClaim {
    HandedOver,   // the running viewer of this folder took the spawn: this launch ends
    Listening,    // this launch is that viewer now: the launches after it come to it
    Alone,        // neither could be had: this launch keeps a window of its own
};

// The rendezvous of one program folder's launches, for one user and desktop session: a local
// socket (never a network port) named after them in a folder only the user can make files in,
// and a lock file beside it while a launch decides whether it is the viewer. Each end checks
// that the other runs as the same user, and drops it otherwise; a viewer holds a bounded number
// of connections, each only as long as a launch takes to ask. A launch only ever asks the
// viewer to read the folder's graph.txt afresh: nothing it sends names a file or reaches
// further.
class LaunchHandOver : public QObject {
    Q_OBJECT

public:
    explicit LaunchHandOver(const QString &programFolder, QObject *parent = nullptr);
    ~LaunchHandOver() override;

    // Hands this launch to the viewer listening already; without one, starts listening. A
    // viewer killed earlier leaves a socket that is cleaned away; launches at the same instant
    // take turns, so that one of them listens and the others hand over to it.
    LaunchClaim claim();

    // Whether the viewer takes a spawn now (it shows one and is not stopping). Until it is set,
    // and while it says no, launches wait for their answer; a viewer that ends without
    // answering lets them start windows of their own.
    void setAccepting(std::function<bool()> accepting);

    const QString &serverName() const { return m_name; }
    // How many launches asked and wait for their answer.
    qsizetype waiting() const { return qsizetype(m_waiting.size()); }

signals:
    // A launch handed its spawn over and was answered: graph.txt is to be read afresh.
    void spawnHandedOver();

private:
    enum class Offer { Taken, NoViewer, Dropped, Unanswered, Stranger };
    Offer offer();
    void admit();
    void read(QLocalSocket *socket);
    void answerWaiting();

    QString m_name;
    QString m_lockPath;
    QLocalServer *m_server = nullptr;
    std::function<bool()> m_accepting;
    std::vector<QLocalSocket *> m_waiting;   // asked, not yet answered
    qsizetype m_connections = 0;             // held, asked or not
};
