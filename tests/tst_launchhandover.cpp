// The hand-over of a launch from the browser to the viewer running from its folder: the
// settings file, and what the viewer and a launch say to each other over the local socket.
#include "launch/launchhandover.h"
#include "platform/launchscope.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#endif

class TestOneWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void settings_data();
    void settings();
    void launchWaitsForTheViewerToTakeIt();
    void viewerEndingUnansweredLeavesTheLaunchItsWindow();
    void strangerIsDropped();
    void idleConnectionsAreBounded();
    void frozenViewerLeavesTheLaunchItsWindow();
    void anotherUsersFolderOrListenerIsIgnored_data();
    void anotherUsersFolderOrListenerIsIgnored();
    void peersOfAnotherUserAreTold();
    void longTemporaryFolder();

private:
    QByteArray m_runtime, m_temporary;
};

// Each test finds the hand-over's folder as a user without a runtime folder does, unless it
// says otherwise.
void TestOneWindow::init()
{
    m_runtime = qgetenv("XDG_RUNTIME_DIR");
    m_temporary = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
}

void TestOneWindow::cleanup()
{
    for (const auto &[name, value] : {std::pair{"XDG_RUNTIME_DIR", m_runtime}, std::pair{"TMPDIR", m_temporary}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

// A launch's claim, made on a thread of its own while this one runs the viewer's event loop.
class Launch {
public:
    explicit Launch(const QString &folder)
        : m_thread(QThread::create([this, folder] {
            LaunchHandOver handOver(folder);
            m_claim = handOver.claim();
            m_done = true;
        }))
    {
        m_thread->start();
    }
    ~Launch() { m_thread->wait(); }
    bool done() const { return m_done; }
    LaunchClaim claim() const { return m_claim; }

private:
    std::atomic<bool> m_done = false;
    LaunchClaim m_claim = LaunchClaim::Alone;
    std::unique_ptr<QThread> m_thread;
};

void TestOneWindow::settings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("oneWindow");
    QTest::newRow("true") << QByteArray("[Viewer]\r\nOneWindow=true\r\n") << true;
    QTest::newRow("Notepad's way, commented") << QByteArray("\xEF\xBB\xBF; one window\r\n[Viewer]\r\nOneWindow = true\r\n") << true;
    QTest::newRow("unknown lines around it") << QByteArray("[Viewer]\nZoom=2\nnot a setting\nOneWindow=true\n[Other]\nX=1\n") << true;
    // Group and key in any letter case, as Windows reads INI files: the same on every system.
    QTest::newRow("small letters") << QByteArray("[viewer]\r\nonewindow=true\r\n") << true;
    QTest::newRow("capitals") << QByteArray("[VIEWER]\nONEWINDOW=true\n") << true;
    QTest::newRow("mixed") << QByteArray("[vIEWER]\nOnewindow=true\n") << true;
    QTest::newRow("the value in capitals") << QByteArray("[Viewer]\nOneWindow=True\n") << false;
    QTest::newRow("another group in small letters") << QByteArray("[window]\nonewindow=true\n") << false;
    QTest::newRow("false") << QByteArray("[Viewer]\nOneWindow=false\n") << false;
    QTest::newRow("another value") << QByteArray("[Viewer]\nOneWindow=yes\n") << false;
    QTest::newRow("another group") << QByteArray("[Window]\nOneWindow=true\n") << false;
    QTest::newRow("no group") << QByteArray("OneWindow=true\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("not text") << QByteArray("\x00\xFF[\x01\n=\n", 7) << false;
}

void TestOneWindow::settings()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, oneWindow);
    QTemporaryDir folder;
    QFile settings(folder.filePath(QString::fromLatin1(SettingsFileName)));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(file);
    settings.close();
    QCOMPARE(oneWindowChosen(folder.path()), oneWindow);
    // The file is only read.
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(settings.readAll(), file);
}

void TestOneWindow::launchWaitsForTheViewerToTakeIt()
{
    // The first launch listens. A later one waits until the viewer takes spawns, then ends
    // handed over; the viewer hears of it once. Another folder has a viewer of its own.
    QTemporaryDir folder, otherFolder;
    QVERIFY(!oneWindowChosen(folder.path()));
    LaunchHandOver viewer(folder.path());
    QCOMPARE(viewer.claim(), LaunchClaim::Listening);
    QSignalSpy handedOver(&viewer, &LaunchHandOver::spawnHandedOver);
    bool ready = false;
    {
        Launch launch(folder.path());
        // Greeted, it asks, and waits for the answer while the viewer is not ready.
        QTRY_COMPARE(viewer.waiting(), 1);
        QVERIFY(!launch.done());
        viewer.setAccepting([&] { return ready; });
        QCOMPARE(viewer.waiting(), 1);
        QCOMPARE(handedOver.count(), 0);
        ready = true;
        viewer.setAccepting([&] { return ready; });
        QTRY_VERIFY(launch.done());
        QCOMPARE(launch.claim(), LaunchClaim::HandedOver);
    }
    QCOMPARE(handedOver.count(), 1);
    {
        Launch launch(folder.path());
        QTRY_VERIFY(launch.done());
        QCOMPARE(launch.claim(), LaunchClaim::HandedOver);
    }
    QCOMPARE(handedOver.count(), 2);
    LaunchHandOver other(otherFolder.path());
    QVERIFY(other.serverName() != viewer.serverName());
    QCOMPARE(other.claim(), LaunchClaim::Listening);
}

void TestOneWindow::viewerEndingUnansweredLeavesTheLaunchItsWindow()
{
    // A viewer that ends without taking the spawn (it stopped on an error): the waiting launch
    // tries again, finds nobody and listens itself.
    QTemporaryDir folder;
    auto viewer = std::make_unique<LaunchHandOver>(folder.path());
    QCOMPARE(viewer->claim(), LaunchClaim::Listening);
    viewer->setAccepting([] { return false; });
    Launch launch(folder.path());
    QTRY_COMPARE(viewer->waiting(), 1);
    QVERIFY(!launch.done());
    viewer.reset();
    QTRY_VERIFY(launch.done());
    QCOMPARE(launch.claim(), LaunchClaim::Listening);
}

void TestOneWindow::strangerIsDropped()
{
    // Anything but the launch's request is cut off, unanswered and unheard.
    QTemporaryDir folder;
    LaunchHandOver viewer(folder.path());
    QCOMPARE(viewer.claim(), LaunchClaim::Listening);
    viewer.setAccepting([] { return true; });
    QSignalSpy handedOver(&viewer, &LaunchHandOver::spawnHandedOver);
    for (const QByteArray &said : {QByteArray("GET / HTTP/1.1\r\n"), QByteArray(200, 'x'), QByteArray("show\nshow\n")}) {
        QLocalSocket stranger;
        stranger.connectToServer(viewer.serverName());
        QVERIFY(stranger.waitForConnected(5000));
        stranger.write(said);
        QTRY_COMPARE(stranger.state(), QLocalSocket::UnconnectedState);
        QVERIFY(!stranger.readAll().contains("ok"));
    }
    QCOMPARE(handedOver.count(), 0);
}

void TestOneWindow::idleConnectionsAreBounded()
{
    // Connections that never ask are cut off once a launch would have asked, and never more
    // than a few are held: the viewer goes on listening and takes the next launch.
#ifdef Q_OS_WIN
    QSKIP("A pipe takes one client at a time, each made ready by the viewer's own thread: "
          "hundreds at once from that thread only wait on each other");
#endif
    QTemporaryDir folder;
    LaunchHandOver viewer(folder.path());
    QCOMPARE(viewer.claim(), LaunchClaim::Listening);
    viewer.setAccepting([] { return true; });
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(viewer.serverName());
    }
    const auto connected = [&] {
        return std::count_if(idle.begin(), idle.end(),
                             [](const auto &socket) { return socket->state() != QLocalSocket::UnconnectedState; });
    };
    QTRY_VERIFY(connected() <= 32);
    QTRY_COMPARE(connected(), 0);
    Launch launch(folder.path());
    QTRY_VERIFY(launch.done());
    QCOMPARE(launch.claim(), LaunchClaim::HandedOver);
}

void TestOneWindow::frozenViewerLeavesTheLaunchItsWindow()
{
    // A viewer that takes no part (stopped, or hung) never greets: the launch keeps a window
    // of its own rather than wait on it.
    QTemporaryDir folder;
    LaunchHandOver viewer(folder.path());
    QCOMPARE(viewer.claim(), LaunchClaim::Listening);
    viewer.setAccepting([] { return true; });
    Launch launch(folder.path());
    // This thread, the viewer's, does not run its events until the launch is done.
    while (!launch.done())
        QThread::yieldCurrentThread();
    QCOMPARE(launch.claim(), LaunchClaim::Alone);
}

#ifndef Q_OS_WIN
namespace {

constexpr uid_t Nobody = 65534;

// A process of user nobody listening on a socket at `path` that greets every connection as a
// viewer would and answers "ok" to its request. Its socket is made in a folder anyone may write in and
// moved to `path` by this (root) process, as only root could; ends with the object.
class StrangersViewer {
public:
    explicit StrangersViewer(const QString &path)
    {
        const QByteArray scratch = QFile::encodeName(m_scratch.path());
        chmod(scratch.constData(), 0777);
        const QByteArray made = scratch + "/viewer";
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // Only calls that are safe after a fork.
            if (setgid(Nobody) != 0 || setuid(Nobody) != 0)
                _exit(1);
            const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, made.constData(), sizeof address.sun_path - 1);
            if (bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listening, 8) != 0)
                _exit(1);
            if (write(ready[1], "r", 1) != 1)
                _exit(1);
            for (;;) {
                const int peer = accept(listening, nullptr, nullptr);
                if (peer < 0)
                    continue;
                // As a viewer: greets, hears the request, answers, and stays until hung up on.
                static const char greeting[] = "spawnmap 1\n", answer[] = "ok\n";
                char heard[64];
                if (write(peer, greeting, sizeof greeting - 1) > 0 && read(peer, heard, sizeof heard) > 0
                    && write(peer, answer, sizeof answer - 1) > 0)
                    while (read(peer, heard, sizeof heard) > 0) {
                    }
                close(peer);
            }
        }
        close(ready[1]);
        char byte = 0;
        m_listening = m_pid > 0 && read(ready[0], &byte, 1) == 1
            && rename(made.constData(), QFile::encodeName(path).constData()) == 0;
        close(ready[0]);
    }
    ~StrangersViewer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool listening() const { return m_listening; }

private:
    // Where user nobody can reach, whatever the test's temporary folder.
    QTemporaryDir m_scratch{QStringLiteral("/tmp/spawnmap-stranger-XXXXXX")};
    pid_t m_pid = -1;
    bool m_listening = false;
};

} // namespace
#endif

void TestOneWindow::anotherUsersFolderOrListenerIsIgnored_data()
{
    QTest::addColumn<QString>("squatted");
    QTest::newRow("a folder made first, open to all") << QStringLiteral("open folder");
    QTest::newRow("a folder made first, the other user's alone") << QStringLiteral("closed folder");
    QTest::newRow("a listener on the viewer's name") << QStringLiteral("listener");
    QTest::newRow("the runtime folder open to all") << QStringLiteral("runtime");
}

void TestOneWindow::anotherUsersFolderOrListenerIsIgnored()
{
    // Another local user can neither answer for the viewer nor keep the launch waiting: where
    // the hand-over's folder or socket is not this user's alone, the launch keeps a window of
    // its own at once, and never listens where others could answer.
#ifdef Q_OS_WIN
    QSKIP("Another user is made with root's rights on Linux; Windows checks the pipe's peers instead");
#else
    if (geteuid() != 0)
        QSKIP("Needs root, to act as another user");
    QFETCH(QString, squatted);
    QTemporaryDir temporary, folder;
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const QByteArray own = QFile::encodeName(QDir(temporary.path()).filePath(QStringLiteral("spawnmap-0")));
    std::unique_ptr<StrangersViewer> stranger;
    if (squatted == u"open folder" || squatted == u"closed folder") {
        QCOMPARE(mkdir(own.constData(), 0700), 0);
        QCOMPARE(chown(own.constData(), Nobody, Nobody), 0);
        if (squatted == u"open folder")
            QCOMPARE(chmod(own.constData(), 01777), 0);
    } else if (squatted == u"runtime") {
        QTemporaryDir runtime;
        QCOMPARE(chmod(QFile::encodeName(runtime.path()).constData(), 0777), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // The temporary folder's is used instead: the launch goes on as usual there.
        LaunchHandOver viewer(folder.path());
        QVERIFY(!viewer.serverName().startsWith(runtime.path()));
        QCOMPARE(viewer.claim(), LaunchClaim::Listening);
        return;
    } else {
        LaunchHandOver looking(folder.path());
        stranger = std::make_unique<StrangersViewer>(looking.serverName());
        QVERIFY(stranger->listening());
    }
    LaunchHandOver launch(folder.path());
    QCOMPARE(launch.claim(), LaunchClaim::Alone);
#endif
}

void TestOneWindow::peersOfAnotherUserAreTold()
{
    // Each end of a connection tells whether the other runs as this user.
#ifdef Q_OS_WIN
    QSKIP("Another user is made with root's rights on Linux");
#else
    if (geteuid() != 0)
        QSKIP("Needs root, to act as another user");
    QTemporaryDir scratch;
    QCOMPARE(chmod(QFile::encodeName(scratch.path()).constData(), 0777), 0);
    const QString name = scratch.filePath(QStringLiteral("s"));
    QLocalServer server;
    server.setSocketOptions(QLocalServer::WorldAccessOption);
    QVERIFY(server.listen(name));
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(Nobody) != 0 || setuid(Nobody) != 0)
            _exit(1);
        const int own = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(name);
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (::connect(own, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            _exit(1);
        char byte = 0;
        _exit(read(own, &byte, 1) < 0 ? 1 : 0);
    }
    QVERIFY(child > 0);
    QVERIFY(server.waitForNewConnection(30000));
    QLocalSocket *strangerClient = server.nextPendingConnection();
    QVERIFY(!peerIsThisUser(strangerClient->socketDescriptor(), PeerEnd::Client));
    QLocalSocket ownClient;
    ownClient.connectToServer(name);
    QVERIFY(ownClient.waitForConnected(30000));
    QVERIFY(server.waitForNewConnection(30000));
    QVERIFY(peerIsThisUser(server.nextPendingConnection()->socketDescriptor(), PeerEnd::Client));
    QVERIFY(peerIsThisUser(ownClient.socketDescriptor(), PeerEnd::Server));
    strangerClient->abort();
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
#endif
}

void TestOneWindow::longTemporaryFolder()
{
    // A temporary folder whose path leaves no room for the socket's name: the launches meet
    // in the system's short one instead, and still give one window.
#ifdef Q_OS_WIN
    QSKIP("Pipe names have no such limit");
#else
    QTemporaryDir base, folder;
    const QString temporary = base.filePath(QString(98 - base.path().size() - 1, u'x'));
    QVERIFY(QDir().mkpath(temporary));
    QCOMPARE(temporary.size(), 98);
    qputenv("TMPDIR", QFile::encodeName(temporary));
    LaunchHandOver viewer(folder.path());
    QVERIFY(viewer.serverName().startsWith(u"/tmp/"));
    QCOMPARE(viewer.claim(), LaunchClaim::Listening);
    viewer.setAccepting([] { return true; });
    Launch launch(folder.path());
    QTRY_VERIFY(launch.done());
    QCOMPARE(launch.claim(), LaunchClaim::HandedOver);
#endif
}

QTEST_GUILESS_MAIN(TestOneWindow)
#include "tst_launchhandover.moc"
