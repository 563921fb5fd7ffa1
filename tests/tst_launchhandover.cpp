// The hand-over of a launch from the browser to the viewer running from its folder: the
// settings file, and what the viewer and a launch say to each other over the local socket.
#include "launch/launchhandover.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

class TestOneWindow : public QObject {
    Q_OBJECT

private slots:
    void settings_data();
    void settings();
    void launchWaitsForTheViewerToTakeIt();
    void viewerEndingUnansweredLeavesTheLaunchItsWindow();
    void strangerIsDropped();
};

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

QTEST_GUILESS_MAIN(TestOneWindow)
#include "tst_launchhandover.moc"
