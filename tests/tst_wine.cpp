// The Windows programs of the zip, run under Wine on an X display (Xvfb), against the Linux
// programs of the same source: the launch message, an error box, the demo window pixel for
// pixel, a right-click into a tile, the exporter's pictures, paths and text with any letters,
// the package unpacked among another program's files, the source inside it, the icon and the
// manifest, and the window on scaled screens. scripts/test-windows runs it with
// SPAWNMAP_WINDOWS_DIR naming the unpacked zip and SPAWNMAP_WINDOWS_ZIP the zip.
#include "app/form1.h"
#include "app/picturepane.h"
#include "formfixture.h"
#include "geometry/mapgeometry.h"
#include "screencheck.h"
#include "xscreen.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using xscreen::isRed;
using xscreen::windowNamed;
using xscreen::windowsNamed;
using xscreen::xdotool;

namespace {

const QString Source = QStringLiteral(SOURCE_DIR);

struct Run {
    int exitCode = -1;
    QString errors;
    QString output;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The Windows path that Wine gives a Linux path (its Z: drive is the root).
QString windowsPath(const QString &linuxPath)
{
    return QStringLiteral("Z:") + QString(linuxPath).replace(u'/', u'\\');
}

QImage tilePicture()
{
    QImage tile(512, 512, QImage::Format_RGB32);
    tile.fill(QColor(90, 90, 90));
    return tile;
}

} // namespace

class TestWine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void launchMessage_data();
    void launchMessage();
    void errorBox();
    void demoWindowAsOnLinux_data();
    void demoWindowAsOnLinux();
    void rightClickOpensTile();
    void zoomLevelsAsOnLinux();
    void exporterAsOnLinux_data();
    void exporterAsOnLinux();
    void exporterVersion();
    void exporterInAConsole();
    void exporterNeverOverItsInputs();
    void writeErrorNamesThePathOneWay();
    void packageTextAsWindowsReadsIt();
    void lettersOfAnyAlphabet();
    void unpackedAmongOtherFiles();
    void iconsAndManifest();
    void sourceZipBuilds();
    void oneWindowForTheBrowsersLaunches();
    void windowsOfTheirOwn();
    void oneWindowInAnyLetterCase();
    // Last: it changes the display's DPI of the Wine prefix, and sets it back.
    void scaledWindowAsOnLinux_data();
    void scaledWindowAsOnLinux();

private:
    // Runs `program` (a Windows .exe under Wine, or a Linux program) in `folder`. With a
    // `boxTitle`, waits for a window of that title, presses Enter in it and checks that it closes.
    Run run(const QString &program, const QStringList &arguments, const QString &folder,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
            const QString &boxTitle = QString());
    QString windowsProgram(const QString &name) const { return m_windows.filePath(name); }
    // Runs a command to its end; its standard output, or a null array when it failed.
    static QByteArray output(const QString &program, const QStringList &arguments, const QString &folder = QString(),
                             int timeout = 120000);
    // The Windows viewer's window and the Linux viewer's (at `linuxScale`, if given) on
    // `graph`, as each saves its picture; false, with a warning, when either did not.
    bool windowShots(const QByteArray &graph, const QString &linuxScale, QImage (&shots)[2]);
    // Sets the display's DPI of the Wine prefix (LogPixels) for the programs started next.
    void setWineDpi(int dpi);
    QString linuxProgram(const QString &name) const { return QStringLiteral(LINUX_BUILD_DIR "/") + name; }
    // A folder with the viewer copied in beside graph.txt, as the browser lays it out.
    void layOut(const QTemporaryDir &folder, const QString &viewer, const QByteArray &graph);
    // Starts the Windows viewer of `folder` as the browser does.
    void startViewer(QProcess &viewer, const QTemporaryDir &folder);
    // What Wine shows of the inner area of `window`, found by a red marker centred at inner
    // (384, 256); null if it does not show within the wait.
    // Its screen position goes to `origin`, if given.
    static QImage innerArea(const QString &window, QPoint *origin = nullptr);

    QDir m_windows;
    QString m_wine;
};

void TestWine::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display (run under xvfb-run)");
    const QString unpacked = qEnvironmentVariable("SPAWNMAP_WINDOWS_DIR");
    if (unpacked.isEmpty())
        QSKIP("SPAWNMAP_WINDOWS_DIR names no unpacked Windows package");
    m_windows = QDir(unpacked);
    QVERIFY(m_windows.exists(QStringLiteral("spawnmap.exe")));
    m_wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    QVERIFY(!m_wine.isEmpty());
}

Run TestWine::run(const QString &program, const QStringList &arguments, const QString &folder,
                  const QProcessEnvironment &environment, const QString &boxTitle)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    if (program.endsWith(QLatin1String(".exe")))
        process.start(m_wine, QStringList{program} + arguments);
    else
        process.start(program, arguments);
    Run result;
    if (!process.waitForStarted())
        return result;
    if (!boxTitle.isEmpty()) {
        const QString box = windowNamed(boxTitle);
        if (box.isEmpty()) {
            result.errors = QStringLiteral("no window titled ") + boxTitle;
            process.kill();
            process.waitForFinished();
            return result;
        }
        // No window manager runs on the virtual screen: focus the box directly, then press
        // Enter as a keyboard would; again, once the program has not ended on it, if the box
        // was not ready for it.
        for (int attempt = 0; attempt < 6 && process.state() != QProcess::NotRunning; ++attempt) {
            xdotool({"windowfocus", "--sync", box}, 5000);
            xdotool({"key", "Return"});
            process.waitForFinished(10000);
        }
    }
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        result.errors = QStringLiteral("did not end within 120 s");
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Both programs write UTF-8 to a pipe.
    result.errors = QString::fromUtf8(process.readAllStandardError());
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

void TestWine::layOut(const QTemporaryDir &folder, const QString &viewer, const QByteArray &graph)
{
    QVERIFY(QFile::copy(viewer, folder.filePath(QFileInfo(viewer).fileName())));
    writeFile(folder.filePath(QStringLiteral("graph.txt")), graph);
}

void TestWine::startViewer(QProcess &viewer, const QTemporaryDir &folder)
{
    viewer.setWorkingDirectory(folder.path());
    viewer.start(m_wine, {folder.filePath(QStringLiteral("spawnmap.exe")), QStringLiteral("vornex2")});
}

QImage TestWine::innerArea(const QString &window, QPoint *origin)
{
    QImage inner;
    [[maybe_unused]] const bool shown = QTest::qWaitFor([&] {
        const QRect frame = xscreen::windowGeometry(window);
        const QImage screen = xscreen::grab(frame).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y + 513 <= screen.height(); ++y)
            for (int x = 0; x + 768 <= screen.width(); ++x) {
                const QPoint centre(x + 384, y + 256);
                if (isRed(screen.pixel(centre)) && isRed(screen.pixel(centre + QPoint(-6, 0)))
                    && isRed(screen.pixel(centre + QPoint(6, 0))) && isRed(screen.pixel(centre + QPoint(0, -6)))
                    && !isRed(screen.pixel(centre + QPoint(-8, 0))) && !isRed(screen.pixel(centre + QPoint(0, -8)))) {
                    inner = screen.copy(QRect(x, y, 768, 513));
                    if (origin)
                        *origin = frame.topLeft() + QPoint(x, y);
                    return true;
                }
            }
        return false;
    }, 30000);
    return inner;
}

void TestWine::launchMessage_data()
{
    // Command lines exactly as a batch file writes them; the argument text is what follows the
    // program name, less the blanks between them.
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<int>("status");
    QTest::newRow("no argument") << "spawnmap.exe" << 2;
    QTest::newRow("quoted") << "spawnmap.exe \"vornex2\"" << 2;
    QTest::newRow("Qt option first") << "spawnmap.exe -style fusion vornex2" << 2;
    QTest::newRow("other case") << "spawnmap.exe Vornex2" << 2;
    QTest::newRow("as the browser starts it") << "\"spawnmap.exe\"   vornex2" << 0;
}

void TestWine::launchMessage()
{
    // The message titled "spawnmap", then status 2; or the window, which saves its picture
    // and ends.
    QFETCH(QString, commandLine);
    QFETCH(int, status);
    QTemporaryDir folder;
    layOut(folder, windowsProgram(QStringLiteral("spawnmap.exe")), "T\r\nsin,0,0\r\n");
    writeFile(folder.filePath(QStringLiteral("run.bat")),
              "@" + commandLine.toLatin1() + "\r\n@exit /b %errorlevel%\r\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SPAWNMAP_SCREENSHOT"), QStringLiteral("shot.png"));
    const Run result = run(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), QStringLiteral("run.bat")}, folder.path(),
                           environment, status == 2 ? QStringLiteral("^spawnmap$") : QString());
    QVERIFY2(result.exitCode == status, qPrintable(QString::number(result.exitCode) + u' ' + result.errors));
    if (status == 2)
        QVERIFY2(result.errors.contains(QStringLiteral("Debe ejecutar el programa desde el archivo Vornex2.exe")),
                 qPrintable(result.errors));
    QCOMPARE(QFile::exists(folder.filePath(QStringLiteral("shot.png"))), status == 0);
}

void TestWine::errorBox()
{
    QTemporaryDir folder;
    layOut(folder, windowsProgram(QStringLiteral("spawnmap.exe")), "T\r\nsin,1,2\r\nsin,10,12abc\r\n");
    const Run result = run(folder.filePath(QStringLiteral("spawnmap.exe")), {QStringLiteral("vornex2")}, folder.path(),
                           QProcessEnvironment::systemEnvironment(), QStringLiteral("^spawnmap$"));
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.errors.contains(QStringLiteral("Type mismatch: graph.txt line 3, field 2 \"12abc\" is not a number")),
             qPrintable(result.errors));
}

void TestWine::demoWindowAsOnLinux_data()
{
    QTest::addColumn<int>("busyLoops");
    QTest::newRow("idle machine") << 0;
    // A loaded machine: Wine puts the window's first frame on the screen seconds after it is shown.
    QTest::newRow("four busy loops beside it") << 4;
}

void TestWine::demoWindowAsOnLinux()
{
    QFETCH(int, busyLoops);
    QFile demo(Source + QStringLiteral("/demo/graph.txt"));
    QVERIFY(demo.open(QIODevice::ReadOnly));
    const QByteArray graph = demo.readAll();
    std::atomic<bool> busy = true;
    std::vector<std::thread> loops;
    for (int i = 0; i < busyLoops; ++i)
        loops.emplace_back([&busy] {
            volatile unsigned spin = 0;
            while (busy.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    const auto stopLoops = qScopeGuard([&] {
        busy = false;
        for (std::thread &loop : loops)
            loop.join();
    });
    QImage shots[2];
    QVERIFY(windowShots(graph, QString(), shots));
    for (const QImage &shot : shots)
        QCOMPARE(shot.size(), QSize(768, 513));
    // The map area with the comment box: the map, the markers, the outlines and the comment's
    // text in the embedded font are the same pixels. The hint box takes its frame and
    // background from each platform's style; its red text is compared on its own.
    const QRect hint(624, 480, 129, 17);
    int differing = 0;
    for (int y = 0; y < 496; ++y)
        for (int x = 0; x < 751; ++x)
            if (!hint.contains(x, y) && shots[0].pixel(x, y) != shots[1].pixel(x, y))
                ++differing;
    if (differing) {
        shots[0].save(QStringLiteral("wine-window.png"));
        shots[1].save(QStringLiteral("linux-window.png"));
    }
    QCOMPARE(differing, 0);
    // The hint's red text is painted on Windows too, where it is on Linux.
    int redPixels = 0, misplaced = 0;
    for (int y = hint.top(); y <= hint.bottom(); ++y)
        for (int x = hint.left(); x < 751; ++x) {
            redPixels += isRed(shots[0].pixel(x, y)) ? 1 : 0;
            misplaced += isRed(shots[0].pixel(x, y)) != isRed(shots[1].pixel(x, y)) ? 1 : 0;
        }
    QVERIFY2(redPixels > 40, qPrintable(QString::number(redPixels)));
    QCOMPARE(misplaced, 0);
}

void TestWine::rightClickOpensTile()
{
    QTemporaryDir folder;
    layOut(folder, windowsProgram(QStringLiteral("spawnmap.exe")), "Wine test\r\nTotal,1\r\nsin,10000,-20000\r\n");
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("maps")));
    QVERIFY(tilePicture().save(folder.filePath(QStringLiteral("maps/20_17.jpg")), "JPEG", 95));
    QProcess viewer;
    viewer.setWorkingDirectory(folder.path());
    viewer.start(m_wine, {folder.filePath(QStringLiteral("spawnmap.exe")), QStringLiteral("vornex2")});
    QVERIFY(viewer.waitForStarted());
    const auto stop = qScopeGuard([&] {
        viewer.kill();
        viewer.waitForFinished(10000);
    });
    const QString window = windowNamed("^Wine test");
    QVERIFY(!window.isEmpty());
    // Wine draws the window's frame itself; the inner area is found by its picture: world
    // (10000, -20000) is centred at inner (384, 256), where the red marker's arms cross.
    QRect frame;
    const auto grab = [&] { return xscreen::grab(frame).convertToFormat(QImage::Format_RGB32); };
    const auto findOrigin = [](const QImage &screen) {
        for (int y = 0; y + 300 < screen.height(); ++y)
            for (int x = 0; x + 400 < screen.width(); ++x) {
                const QPoint centre(x + 384, y + 256);
                if (isRed(screen.pixel(centre)) && isRed(screen.pixel(centre + QPoint(-6, 0)))
                    && isRed(screen.pixel(centre + QPoint(6, 0))) && isRed(screen.pixel(centre + QPoint(0, -6)))
                    && !isRed(screen.pixel(centre + QPoint(-8, 0))) && !isRed(screen.pixel(centre + QPoint(0, -8))))
                    return QPoint(x, y);
            }
        return QPoint(-1, -1);
    };
    // Once Wine has placed and painted the window.
    QPoint origin;
    QTRY_VERIFY_WITH_TIMEOUT((frame = xscreen::windowGeometry(window), origin = findOrigin(grab())).x() >= 0, 30000);
    const QPoint marker = frame.topLeft() + origin + QPoint(384, 256);
    xdotool({"mousemove", "--sync", QString::number(marker.x()), QString::number(marker.y())});
    xdotool({"click", "3"});
    // Tile 20_17: the point is at tile pixel (157, 201) on a grey picture.
    QTRY_VERIFY_WITH_TIMEOUT(isRed(grab().pixel(origin + QPoint(157 - 3, 201))), 10000);
    const QImage screen = grab();
    const QRgb grey = screen.pixel(origin + QPoint(300, 350));
    QVERIFY(qAbs(qRed(grey) - 90) <= 3 && qAbs(qGreen(grey) - 90) <= 3 && qAbs(qBlue(grey) - 90) <= 3);
    // And back.
    xdotool({"click", "3"});
    QTRY_VERIFY_WITH_TIMEOUT(isRed(grab().pixel(origin + QPoint(384 - 3, 256))), 10000);
}

void TestWine::zoomLevelsAsOnLinux()
{
    // Ctrl with the wheel steps the Windows viewer out to the whole map, which shows as the
    // Linux exporter writes it, and back in to the start; so do Ctrl+minus and Ctrl+0.
    QTemporaryDir folder;
    layOut(folder, windowsProgram(QStringLiteral("spawnmap.exe")), "Wine levels\r\nTotal,1\r\nsin,10000,-20000\r\n");
    QProcess viewer;
    startViewer(viewer, folder);
    QVERIFY(viewer.waitForStarted());
    const auto stop = qScopeGuard([&] {
        viewer.kill();
        viewer.waitForFinished(10000);
    });
    const QString window = windowNamed("^Wine levels");
    QVERIFY(!window.isEmpty());
    QPoint origin;
    const QImage start = innerArea(window, &origin);
    QVERIFY(!start.isNull());
    const auto inner = [&] { return xscreen::grab(QRect(origin, QSize(768, 513))).convertToFormat(QImage::Format_RGB32); };
    const QPoint marker = origin + QPoint(384, 256);
    xdotool({"mousemove", "--sync", QString::number(marker.x()), QString::number(marker.y())});
    xdotool({"windowfocus", "--sync", window});
    for (int notch = 0; notch < 3; ++notch)
        xdotool({"keydown", "ctrl", "click", "5", "keyup", "ctrl"});
    // The whole map is 342 pixels wide: beside it, the window's background.
    const QRgb background = start.pixel(760, 505);
    QTRY_VERIFY_WITH_TIMEOUT(inner().pixel(600, 300) == background, 30000);
    const QString exported = folder.filePath(QStringLiteral("whole.png"));
    QVERIFY(!output(linuxProgram(QStringLiteral("spawnmap-export")),
                    {"--graph", folder.filePath(QStringLiteral("graph.txt")), "--zoom", "whole", "-o", exported})
                 .isNull());
    const QImage whole = QImage(exported).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(whole.size(), QSize(342, 496));
    QTRY_COMPARE_WITH_TIMEOUT(inner().copy(QRect(QPoint(0, 0), whole.size())), whole, 10000);
    // Back in about the same point: the view the window started with.
    for (int notch = 0; notch < 3; ++notch)
        xdotool({"keydown", "ctrl", "click", "4", "keyup", "ctrl"});
    QTRY_COMPARE_WITH_TIMEOUT(inner(), start, 30000);
    xdotool({"key", "ctrl+minus"});
    QTRY_VERIFY_WITH_TIMEOUT(inner() != start, 10000);
    xdotool({"key", "ctrl+0"});
    QTRY_COMPARE_WITH_TIMEOUT(inner(), start, 10000);
}

void TestWine::oneWindowForTheBrowsersLaunches()
{
    // With OneWindow=true in spawnmap.ini, the Windows viewer takes the next launch's spawn:
    // the launch ends with status 0 and the window shows the new spawn as a fresh start-up of
    // it does. A file start-up refuses is reported in a box and changes nothing; a launch while
    // that box is open does not wait for it. Once the viewer is killed, two launches at once
    // give one window.
    QTemporaryDir folder;
    layOut(folder, windowsProgram(QStringLiteral("spawnmap.exe")), "Wine first\r\nTotal,1\r\nsin,30000,-10000\r\n");
    // The zip's example, copied beside the program as its comments say.
    QVERIFY(QFile::copy(m_windows.filePath(QStringLiteral("spawnmap/spawnmap.ini.example")),
                        folder.filePath(QStringLiteral("spawnmap.ini"))));
    QProcess viewer;
    startViewer(viewer, folder);
    const auto stop = qScopeGuard([&] {
        viewer.kill();
        viewer.waitForFinished(10000);
    });
    const QString window = windowNamed("^Wine first");
    QVERIFY(!window.isEmpty());
    const QString firstTitle = xdotool({"getwindowname", window});

    writeFile(folder.filePath(QStringLiteral("graph.txt")), "Wine bad\r\nsin,10,12abc\r\n");
    Run launch = run(folder.filePath(QStringLiteral("spawnmap.exe")), {QStringLiteral("vornex2")}, folder.path());
    QVERIFY2(launch.exitCode == 0, qPrintable(launch.errors));
    const QString box = windowNamed("^spawnmap$");
    QVERIFY(!box.isEmpty());
    QByteArray printed;
    QTRY_VERIFY2_WITH_TIMEOUT((printed += viewer.readAllStandardError()).contains("Type mismatch: graph.txt line 2, field 2 \"12abc\" is not a number"),
                              printed.constData(), 30000);
    QCOMPARE(xdotool({"getwindowname", window}), firstTitle);

    const QByteArray second = "Wine second\r\nTotal,1\r\nsin,10000,-20000\r\nComentario,Segundo aviso\r\n";
    writeFile(folder.filePath(QStringLiteral("graph.txt")), second);
    launch = run(folder.filePath(QStringLiteral("spawnmap.exe")), {QStringLiteral("vornex2")}, folder.path());
    QVERIFY2(launch.exitCode == 0, qPrintable(launch.errors));
    QCOMPARE(xdotool({"getwindowname", window}), firstTitle);
    for (int attempt = 0; attempt < 6 && !windowsNamed(QStringLiteral("^spawnmap$")).isEmpty(); ++attempt) {
        xdotool({"windowfocus", "--sync", box}, 5000);
        xdotool({"key", "Return"});
        [[maybe_unused]] const bool closed = QTest::qWaitFor([] { return windowsNamed(QStringLiteral("^spawnmap$")).isEmpty(); }, 5000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({"getwindowname", window}), QStringLiteral("Wine second   ( Total = 1 )"), 30000);
    const QImage handedOver = innerArea(window);
    QVERIFY(!handedOver.isNull());
    QCOMPARE(windowsNamed(QStringLiteral("^Wine ")), QStringList{window});
    QCOMPARE(viewer.state(), QProcess::Running);

    // A fresh start-up of the second spawn, in a folder of its own.
    {
        viewer.kill();
        viewer.waitForFinished(10000);
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(QStringLiteral("^Wine second")).isEmpty(), 30000);
        QTemporaryDir freshFolder;
        layOut(freshFolder, windowsProgram(QStringLiteral("spawnmap.exe")), second);
        QProcess fresh;
        startViewer(fresh, freshFolder);
        const auto stopFresh = qScopeGuard([&] {
            fresh.kill();
            fresh.waitForFinished(10000);
        });
        const QString freshWindow =
            windowNamed("^Wine second");
        QVERIFY(!freshWindow.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(innerArea(freshWindow), handedOver, 30000);
    }

    // The killed viewer left nothing in the way; of two launches at once, one shows a window.
    writeFile(folder.filePath(QStringLiteral("graph.txt")), "Wine both\r\nTotal,1\r\nsin,10000,-20000\r\n");
    QProcess launches[2];
    for (QProcess &both : launches)
        startViewer(both, folder);
    const auto stopBoth = qScopeGuard([&] {
        for (QProcess &both : launches) {
            both.kill();
            both.waitForFinished(10000);
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(launches[0].state() == QProcess::NotRunning || launches[1].state() == QProcess::NotRunning, 60000);
    const QProcess &ended = launches[0].state() == QProcess::NotRunning ? launches[0] : launches[1];
    QCOMPARE(ended.exitCode(), 0);
    QVERIFY(!windowNamed(QStringLiteral("^Wine both")).isEmpty());
    QCOMPARE(windowsNamed(QStringLiteral("^Wine both")).size(), 1);
}

void TestWine::windowsOfTheirOwn()
{
    // Without the setting every launch has its window.
    QTemporaryDir folder;
    layOut(folder, windowsProgram(QStringLiteral("spawnmap.exe")), "Wine own\r\nTotal,1\r\nsin,10000,-20000\r\n");
    writeFile(folder.filePath(QStringLiteral("spawnmap.ini")), "[Viewer]\r\nOneWindow=false\r\n");
    QProcess viewers[2];
    const auto stop = qScopeGuard([&] {
        for (QProcess &viewer : viewers) {
            viewer.kill();
            viewer.waitForFinished(10000);
        }
    });
    for (QProcess &viewer : viewers) {
        startViewer(viewer, folder);
        QVERIFY(viewer.waitForStarted());
    }
    QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(QStringLiteral("^Wine own")).size(), 2, 60000);
}

void TestWine::oneWindowInAnyLetterCase()
{
    // Group and key in small letters, as Windows reads INI files and as Linux reads them too:
    // the next launch hands its spawn over; the value in capitals keeps windows of their own.
    for (const bool chosen : {true, false}) {
        QTemporaryDir folder;
        layOut(folder, windowsProgram(QStringLiteral("spawnmap.exe")), "Wine case\r\nTotal,1\r\nsin,10000,-20000\r\n");
        writeFile(folder.filePath(QStringLiteral("spawnmap.ini")),
                  chosen ? "[viewer]\r\nonewindow=true\r\n" : "[viewer]\r\nonewindow=True\r\n");
        QProcess viewer;
        startViewer(viewer, folder);
        const auto stop = qScopeGuard([&] {
            viewer.kill();
            viewer.waitForFinished(10000);
        });
        const QString window = windowNamed("^Wine case");
        QVERIFY(!window.isEmpty());
        writeFile(folder.filePath(QStringLiteral("graph.txt")), "Wine lower\r\nTotal,1\r\nsin,10000,-20000\r\n");
        QProcess launch;
        startViewer(launch, folder);
        const auto stopLaunch = qScopeGuard([&] {
            launch.kill();
            launch.waitForFinished(10000);
        });
        if (chosen) {
            QVERIFY(launch.waitForFinished(60000));
            QCOMPARE(launch.exitCode(), 0);
            QTRY_COMPARE_WITH_TIMEOUT(xdotool({"getwindowname", window}), QStringLiteral("Wine lower   ( Total = 1 )"), 30000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(QStringLiteral("^Wine ")).size(), 2, 60000);
            QCOMPARE(launch.state(), QProcess::Running);
        }
    }
}

void TestWine::exporterAsOnLinux_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("overview") << QStringList{};
    QTest::newRow("view") << QStringList{"--view"};
    QTest::newRow("tile") << QStringList{"--tile", "20_17", "--maps", "maps"};
}

void TestWine::exporterAsOnLinux()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir folder;
    QVERIFY(QFile::copy(Source + QStringLiteral("/demo/graph.txt"), folder.filePath(QStringLiteral("graph.txt"))));
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("maps")));
    QVERIFY(tilePicture().save(folder.filePath(QStringLiteral("maps/20_17.jpg")), "JPEG", 95));
    QImage pictures[2];
    const QString programs[2] = {windowsProgram(QStringLiteral("spawnmap-export.exe")), linuxProgram(QStringLiteral("spawnmap-export"))};
    for (int i = 0; i < 2; ++i) {
        const QString out = QStringLiteral("out%1.png").arg(i);
        // The exporter needs no display: the Windows one carries its platform.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        const Run result = run(programs[i], QStringList{"--graph", "graph.txt", "-o", out} + arguments, folder.path(),
                               environment);
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        pictures[i] = QImage(folder.filePath(out)).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!pictures[i].isNull());
    }
    QCOMPARE(pictures[0].size(), pictures[1].size());
    QVERIFY(pictures[0] == pictures[1]);
}

void TestWine::exporterVersion()
{
    QTemporaryDir folder;
    const Run result = run(windowsProgram(QStringLiteral("spawnmap-export.exe")), {QStringLiteral("--version")}, folder.path());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output.trimmed(), QStringLiteral("spawnmap-export 1.0.0"));
}

void TestWine::exporterInAConsole()
{
    // Run from a console, not a pipe, successful or not: nothing but the exporter's own text,
    // and no path of the machine Qt was built on.
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        QSKIP("needs script (bsdutils) for a terminal");
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("graph.txt")), "T\r\nsin,10000,-20000\r\n");
    const QString exporter = windowsProgram(QStringLiteral("spawnmap-export.exe"));
    const struct {
        const char *arguments;
        const char *expected;
    } runs[] = {
        {"--graph graph.txt -o out.png", ""},
        {"--graph graph.txt --view -o view.png", ""},
        {"--graph missing.txt -o out.png", "spawnmap-export: File not found: cannot find missing.txt"},
    };
    for (const auto &r : runs) {
        const QString command = QStringLiteral("cd '%1' && env -u QT_QPA_PLATFORM '%2' '%3' %4")
                                    .arg(folder.path(), m_wine, exporter, QLatin1String(r.arguments));
        QProcess terminal;
        terminal.start(QStringLiteral("script"), {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
        QVERIFY(terminal.waitForFinished(120000));
        // Wine's console hides and shows the cursor around a program's output.
        static const QRegularExpression controls(QStringLiteral("\\x1b\\[[0-9;?]*[A-Za-z]"));
        const QString text = QString::fromUtf8(terminal.readAllStandardOutput()).remove(controls).remove(u'\r').trimmed();
        if (*r.expected)
            QVERIFY2(text.startsWith(QLatin1String(r.expected)), qPrintable(text));
        else
            QVERIFY2(text.isEmpty(), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("QFontDatabase")) && !text.contains(QLatin1String("qt-6")), qPrintable(text));
    }
    QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("view.png"))));
    // Qt's own messages, made to go to standard error even where no console is: none.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    const Run piped = run(exporter, {QStringLiteral("--graph"), QStringLiteral("graph.txt"), QStringLiteral("-o"), QStringLiteral("out.png")},
                          folder.path(), environment);
    QCOMPARE(piped.exitCode, 0);
    QCOMPARE(piped.errors, QString());
}

void TestWine::exporterNeverOverItsInputs()
{
    // Names that Windows takes for the spawn file or the tile, in other letter case.
    QTemporaryDir folder;
    const QByteArray graph = "T\r\nsin,10000,-20000\r\n";
    writeFile(folder.filePath(QStringLiteral("graph.txt")), graph);
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("maps")));
    QVERIFY(tilePicture().save(folder.filePath(QStringLiteral("maps/20_17.jpg")), "JPEG", 95));
    QFile tileFile(folder.filePath(QStringLiteral("maps/20_17.jpg")));
    QVERIFY(tileFile.open(QIODevice::ReadOnly));
    const QByteArray tile = tileFile.readAll();
    tileFile.close();
    const QString exporter = windowsProgram(QStringLiteral("spawnmap-export.exe"));
    for (const QStringList &arguments : {QStringList{"--graph", "graph.txt", "-o", "GRAPH.TXT"},
                                         QStringList{"--graph", "graph.txt", "-o", "Graph.Txt"},
                                         QStringList{"--graph", "graph.txt", "--tile", "20_17", "-o", "MAPS\\20_17.JPG"}}) {
        const Run result = run(exporter, arguments, folder.path());
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.errors.contains(QLatin1String("is an input; refusing to write over it")), qPrintable(result.errors));
    }
    QFile graphFile(folder.filePath(QStringLiteral("graph.txt")));
    QVERIFY(graphFile.open(QIODevice::ReadOnly));
    QCOMPARE(graphFile.readAll(), graph);
    QVERIFY(tileFile.open(QIODevice::ReadOnly));
    QCOMPARE(tileFile.readAll(), tile);
}

void TestWine::writeErrorNamesThePathOneWay()
{
    // A picture that cannot be written over a read-only file, named with "/" as Windows
    // also takes it (and as Qt's save dialog gives it): the report names the file as Windows
    // writes it, every time, the reason Qt gives included.
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("graph.txt")), "T\r\nsin,10000,-20000\r\n");
    const QString picture = folder.filePath(QStringLiteral("solo lectura.png"));
    writeFile(picture, "old");
    // Wine shows a file no one may write as read-only.
    QVERIFY(QFile::setPermissions(picture, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString forward = QStringLiteral("Z:") + picture;
    const Run result = run(windowsProgram(QStringLiteral("spawnmap-export.exe")),
                           {QStringLiteral("--graph"), QStringLiteral("graph.txt"), QStringLiteral("-o"), forward}, folder.path());
    QCOMPARE(result.exitCode, 1);
    const QString native = windowsPath(picture);
    QVERIFY2(result.errors.startsWith(QStringLiteral("spawnmap-export: File access error: %1 cannot be written: ").arg(native)),
             qPrintable(result.errors));
    QVERIFY2(result.errors.count(QStringLiteral("solo lectura.png")) == result.errors.count(native), qPrintable(result.errors));
    QVERIFY2(!result.errors.contains(u'/'), qPrintable(result.errors));
    QFile file(picture);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old"));
}

void TestWine::packageTextAsWindowsReadsIt()
{
    const QDir own(m_windows.filePath(QStringLiteral("spawnmap")));
    const auto text = [&](const QString &name) {
        QFile file(own.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // Plain text with Windows line ends and Windows paths.
    const QString thirdParty = text(QStringLiteral("THIRD-PARTY.txt"));
    QVERIFY(thirdParty.contains(QLatin1String("licenses\\Qt-LGPL-3.0-only.txt")));
    for (const char *markup : {"|", "`", "](", "licenses/", "\n#"})
        QVERIFY2(!thirdParty.contains(QLatin1String(markup)), markup);
    QVERIFY(!thirdParty.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    QVERIFY(!thirdParty.contains(QLatin1String("apt-get install")));
    // The exporter is a console program, and the readme says how to reach one.
    const QString readme = text(QStringLiteral("README.txt"));
    QVERIFY(readme.contains(QLatin1String("command-line")));
    QVERIFY(readme.contains(QLatin1String("address bar")));
    // The settings example: Windows text, every line but the setting itself a comment.
    const QString settings = text(QStringLiteral("spawnmap.ini.example"));
    QVERIFY(!settings.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    QStringList active = settings.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    active.removeIf([](const QString &line) { return line.startsWith(u';'); });
    QCOMPARE(active, (QStringList{"[Viewer]", "OneWindow=true"}));
    // The Qt recipe: named as the Debian script it is, in Windows text.
    QCOMPARE(QDir(own.filePath(QStringLiteral("qt-build"))).entryList(QDir::Files),
             (QStringList{"build-qt-windows.sh", "mingw-w64-x86_64.cmake"}));
    for (const char *name : {"qt-build/build-qt-windows.sh", "qt-build/mingw-w64-x86_64.cmake"})
        QVERIFY2(!text(QLatin1String(name)).contains(QRegularExpression(QStringLiteral("[^\r]\n"))), name);
    // The version information names the licence file by the name it has.
    if (QStandardPaths::findExecutable(QStringLiteral("wrestool")).isEmpty())
        QSKIP("needs wrestool (icoutils)");
    for (const char *program : {"spawnmap.exe", "spawnmap-export.exe"}) {
        const QByteArray version = output(QStringLiteral("wrestool"), {QStringLiteral("-x"), QStringLiteral("--raw"), QStringLiteral("--type=16"),
                                                                       windowsProgram(QLatin1String(program))});
        const QString strings = QString::fromUtf16(reinterpret_cast<const char16_t *>(version.constData()), version.size() / 2);
        QVERIFY2(strings.contains(QLatin1String("see spawnmap\\LICENSE.txt")), program);
    }
}

QByteArray TestWine::output(const QString &program, const QStringList &arguments, const QString &folder, int timeout)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(timeout) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return {};
    }
    const QByteArray out = process.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}

bool TestWine::windowShots(const QByteArray &graph, const QString &linuxScale, QImage (&shots)[2])
{
    const QString programs[2] = {windowsProgram(QStringLiteral("spawnmap.exe")), linuxProgram(QStringLiteral("spawnmap"))};
    for (int i = 0; i < 2; ++i) {
        QTemporaryDir folder;
        layOut(folder, programs[i], graph);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SPAWNMAP_SCREENSHOT"), QStringLiteral("shot.png"));
        if (i == 1 && !linuxScale.isEmpty())
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), linuxScale);
        const Run result = run(folder.filePath(QFileInfo(programs[i]).fileName()), {QStringLiteral("vornex2")},
                               folder.path(), environment);
        if (result.exitCode != 0) {
            qWarning("%s: status %d: %s", qPrintable(programs[i]), result.exitCode, qPrintable(result.errors));
            return false;
        }
        shots[i] = QImage(folder.filePath(QStringLiteral("shot.png"))).convertToFormat(QImage::Format_RGB32);
    }
    return true;
}

void TestWine::lettersOfAnyAlphabet()
{
    // A folder named with Spanish, Cyrillic and Chinese letters, holding both programs and no
    // graph.txt: the report names the path whole, with backslashes, in the box's text on
    // standard error and, from the exporter, read from a pipe, in UTF-8.
    QTemporaryDir base;
    const QString folder = base.filePath(QStringLiteral("Juegos ñandú/Игры 地图"));
    QVERIFY(QDir().mkpath(folder));
    for (const char *program : {"spawnmap.exe", "spawnmap-export.exe"})
        QVERIFY(QFile::copy(windowsProgram(QLatin1String(program)), folder + u'/' + QLatin1String(program)));
    // Wine names files in the locale's encoding.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const QString missing = windowsPath(folder + QStringLiteral("/graph.txt"));

    const Run boxed = run(folder + QStringLiteral("/spawnmap.exe"), {QStringLiteral("vornex2")}, folder, environment,
                          QStringLiteral("^spawnmap$"));
    QCOMPARE(boxed.exitCode, 1);
    QVERIFY2(boxed.errors.contains(QStringLiteral("spawnmap: File not found: cannot find ") + missing), qPrintable(boxed.errors));

    QProcess exporter;
    exporter.setWorkingDirectory(folder);
    exporter.setProcessEnvironment(environment);
    exporter.start(m_wine, {folder + QStringLiteral("/spawnmap-export.exe"), QStringLiteral("-o"), QStringLiteral("out.png")});
    QVERIFY(exporter.waitForFinished(120000));
    QCOMPARE(exporter.exitCode(), 1);
    const QString exported = QString::fromUtf8(exporter.readAllStandardError());
    QVERIFY2(exported.contains(QStringLiteral("spawnmap-export: File not found: cannot find ") + missing), qPrintable(exported));

    // Paths with those letters work as the exporter's arguments.
    writeFile(folder + QStringLiteral("/gráfico ñ.txt"), "T\r\nsin,10000,-20000\r\n");
    QVERIFY(QDir(folder).mkpath(QStringLiteral("mapas ж")));
    QVERIFY(tilePicture().save(folder + QStringLiteral("/mapas ж/20_17.jpg"), "JPEG", 95));
    exporter.start(m_wine, {folder + QStringLiteral("/spawnmap-export.exe"),
                            QStringLiteral("--graph"), windowsPath(folder + QStringLiteral("/gráfico ñ.txt")),
                            QStringLiteral("--tile"), QStringLiteral("20_17"),
                            QStringLiteral("--maps"), windowsPath(folder + QStringLiteral("/mapas ж")),
                            QStringLiteral("-o"), windowsPath(folder + QStringLiteral("/salida ё.png"))});
    QVERIFY(exporter.waitForFinished(120000));
    QVERIFY2(exporter.exitCode() == 0, exporter.readAllStandardError().constData());
    QCOMPARE(QImage(folder + QStringLiteral("/salida ё.png")).size(), QSize(512, 512));
}

void TestWine::unpackedAmongOtherFiles()
{
    // Unpacked into the browser's folder, where another program keeps files of the usual
    // names: none of them is touched, nothing of ours is held back, and the viewer runs there.
    const QString zip = qEnvironmentVariable("SPAWNMAP_WINDOWS_ZIP");
    if (zip.isEmpty())
        QSKIP("SPAWNMAP_WINDOWS_ZIP names no package");
    QTemporaryDir browser;
    const QMap<QString, QByteArray> theirs{{QStringLiteral("README.txt"), "Vornex2 readme\r\n"},
                                           {QStringLiteral("LICENSE.txt"), "Vornex2 licence\r\n"},
                                           {QStringLiteral("licenses/zlib.txt"), "their zlib notice\r\n"},
                                           {QStringLiteral("licenses/Qt-LGPL-3.0-only.txt"), "their Qt notice\r\n"}};
    QVERIFY(QDir(browser.path()).mkpath(QStringLiteral("licenses")));
    for (auto it = theirs.cbegin(); it != theirs.cend(); ++it)
        writeFile(browser.filePath(it.key()), it.value());
    // -n: where a name were taken, keep the file that is there (and the check below fails).
    QVERIFY(!output(QStringLiteral("unzip"), {QStringLiteral("-n"), QStringLiteral("-q"), zip, QStringLiteral("-d"), browser.path()}).isNull());
    for (auto it = theirs.cbegin(); it != theirs.cend(); ++it) {
        QFile file(browser.filePath(it.key()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), it.value());
    }
    const QStringList entries = QString::fromUtf8(output(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip})).split(u'\n', Qt::SkipEmptyParts);
    QSet<QString> roots;
    for (const QString &entry : entries) {
        roots << entry.section(u'/', 0, 0);
        QVERIFY2(QFileInfo::exists(browser.filePath(entry)), qPrintable(entry));
    }
    QCOMPARE(roots, (QSet<QString>{QStringLiteral("spawnmap.exe"), QStringLiteral("spawnmap-export.exe"), QStringLiteral("spawnmap")}));

    writeFile(browser.filePath(QStringLiteral("graph.txt")), "T\r\nsin,10000,-20000\r\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SPAWNMAP_SCREENSHOT"), QStringLiteral("shot.png"));
    const Run result = run(browser.filePath(QStringLiteral("spawnmap.exe")), {QStringLiteral("vornex2")}, browser.path(), environment);
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QVERIFY(QFile::exists(browser.filePath(QStringLiteral("shot.png"))));
}

void TestWine::iconsAndManifest()
{
    // Read back from the .exe files: the icon in every usual size, and the manifest.
    if (QStandardPaths::findExecutable(QStringLiteral("wrestool")).isEmpty())
        QSKIP("needs wrestool and icotool (icoutils)");
    for (const char *program : {"spawnmap.exe", "spawnmap-export.exe"}) {
        const QString exe = windowsProgram(QLatin1String(program));
        QTemporaryDir folder;
        const QString ico = folder.filePath(QStringLiteral("icon.ico"));
        QVERIFY(!output(QStringLiteral("wrestool"), {QStringLiteral("-x"), QStringLiteral("--type=14"), QStringLiteral("-o"), ico, exe}).isNull());
        const QString listing = QString::fromUtf8(output(QStringLiteral("icotool"), {QStringLiteral("-l"), ico}));
        QList<int> sizes;
        for (const QString &line : listing.split(u'\n', Qt::SkipEmptyParts))
            sizes << line.section(QStringLiteral("--width="), 1).section(u' ', 0, 0).toInt();
        std::sort(sizes.begin(), sizes.end());
        QCOMPARE(sizes, (QList<int>{16, 20, 24, 32, 40, 48, 64, 256}));

        const QString manifest = QString::fromUtf8(output(QStringLiteral("wrestool"), {QStringLiteral("-x"), QStringLiteral("--raw"), QStringLiteral("--type=24"), exe}));
        for (const char *entry : {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>",
                                  "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
                                  "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>",
                                  "<requestedExecutionLevel level=\"asInvoker\""})
            QVERIFY2(manifest.contains(QLatin1String(entry)), qPrintable(QLatin1String(program) + u' ' + manifest));
    }
}

void TestWine::sourceZipBuilds()
{
    // The source zip on its own builds both programs with this machine's Qt and CMake alone,
    // as CI builds the repository's tree.
    const QStringList zips = QDir(m_windows.filePath(QStringLiteral("spawnmap"))).entryList({QStringLiteral("spawnmap-*-source.zip")});
    QCOMPARE(zips.size(), 1);
    QTemporaryDir work;
    QVERIFY(!output(QStringLiteral("unzip"), {QStringLiteral("-q"), m_windows.filePath(QStringLiteral("spawnmap/") + zips[0]),
                                              QStringLiteral("-d"), work.path()}).isNull());
    const QString source = work.filePath(zips[0].chopped(int(qstrlen("-source.zip"))));
    QVERIFY(QFileInfo(source + QStringLiteral("/CMakeLists.txt")).isFile());
    const QString build = work.filePath(QStringLiteral("build"));
    QVERIFY(!output(QStringLiteral(SOURCE_DIR "/scripts/build-alone"), {source, build}, QString(), 1800000).isNull());
    QVERIFY(QFileInfo(build + QStringLiteral("/spawnmap")).isExecutable());
    QCOMPARE(output(build + QStringLiteral("/spawnmap-export"), {QStringLiteral("--version")}).trimmed(), QByteArray("spawnmap-export 1.0.0"));
}

void TestWine::setWineDpi(int dpi)
{
    output(m_wine, {QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKCU\\Control Panel\\Desktop"), QStringLiteral("/v"),
                    QStringLiteral("LogPixels"), QStringLiteral("/t"), QStringLiteral("REG_DWORD"), QStringLiteral("/d"),
                    QString::number(dpi), QStringLiteral("/f")});
    // The server keeps the setting and Wine's desktop reads it when it starts: start afresh.
    output(QStringLiteral("wineserver"), {QStringLiteral("-k")});
    output(QStringLiteral("wineserver"), {QStringLiteral("-w")});
}

void TestWine::scaledWindowAsOnLinux_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("scale");
    QTest::newRow("120 dpi, 125%") << 120 << "1.25";
    QTest::newRow("144 dpi, 150%") << 144 << "1.5";
}

void TestWine::scaledWindowAsOnLinux()
{
    // On a scaled Windows screen the viewer's lines are unbroken, equally wide, in pure colour,
    // its markers alike, as on Linux at the same scale; the two are compared over the map.
    using namespace screencheck;
    QFETCH(int, dpi);
    QFETCH(QString, scale);
    setWineDpi(dpi);
    const auto reset = qScopeGuard([&] { setWineDpi(96); });
    QImage shots[2];
    QVERIFY(windowShots(Spawn, scale, shots));
    const qreal factor = scale.toDouble();
    const int width = qMax(1, qRound(factor));
    QVERIFY2(qAbs(shots[0].width() - 768 * factor) <= 1 && qAbs(shots[0].height() - 513 * factor) <= 1,
             qPrintable(QStringLiteral("%1 by %2").arg(shots[0].width()).arg(shots[0].height())));
    QCOMPARE(shots[0].size(), shots[1].size());

    // Where the shapes are: the view that start-up centres, in window units, then device pixels.
    FormFixture f;
    QCOMPARE(f.load(Spawn), 0);
    const QPoint pane = f.form->Picture1->pos();
    MapGeometry geometry;
    geometry.setMapConstants();
    const auto device = [&](double worldX, double worldY, double dx = 0, double dy = 0) {
        geometry.MapWorldX(worldX);
        geometry.MapWorldY(worldY);
        return QPoint(int(std::floor((pane.x() + geometry.PixelX + dx + 0.5) * factor)),
                      int(std::floor((pane.y() + geometry.PixelY + dy + 0.5) * factor)));
    };
    const int reach = int(std::ceil(2 * factor));
    const QRect shapesArea(device(5000, -25000), device(58000, -7000));
    for (int i = 0; i < 2; ++i) {
        const QImage &screen = shots[i];
        const QString who = i == 0 ? QStringLiteral("Windows") : QStringLiteral("Linux");
        QStringList patterns;
        for (const auto &m : SpawnMarkers) {
            patterns << markerPattern(screen, device(m[0], m[1]), int(std::ceil(10 * factor)));
            for (int side : {-3, 3}) {
                QCOMPARE(widthAcross(screen, device(m[0], m[1], side, 0), QPoint(0, 1), reach), width);
                QCOMPARE(widthAcross(screen, device(m[0], m[1], 0, side), QPoint(1, 0), reach), width);
            }
        }
        for (const QString &pattern : patterns)
            QVERIFY2(pattern == patterns.first(), qPrintable(who));
        QVERIFY2(pieces(screen.copy(shapesArea), Green) == 5, qPrintable(who));
        QVERIFY2(blendedPixels(screen, shapesArea) == 0, qPrintable(who));
        for (double x = 41000; x < 55000; x += 370)
            QCOMPARE(widthAcross(screen, device(x, -23000), QPoint(0, 1), reach), width);
    }
    // The map area side by side: the shapes' pixels are the same; anything else that differs
    // is counted and kept for a look.
    const QRect map(0, 0, int(751 * factor), int(479 * factor));
    int differing = 0, shapeDiffering = 0;
    for (int y = map.top(); y <= map.bottom(); ++y)
        for (int x = map.left(); x <= map.right(); ++x) {
            const QRgb a = shots[0].pixel(x, y), b = shots[1].pixel(x, y);
            if (a == b)
                continue;
            ++differing;
            if (a == Green || b == Green || a == Red || b == Red)
                ++shapeDiffering;
        }
    qInfo("%s: %d of %d map pixels differ between Windows and Linux, %d of them shape pixels", qPrintable(scale),
          differing, map.width() * map.height(), shapeDiffering);
    if (differing) {
        shots[0].save(QStringLiteral("wine-%1.png").arg(dpi));
        shots[1].save(QStringLiteral("linux-%1.png").arg(scale));
    }
    QCOMPARE(shapeDiffering, 0);
}

QTEST_MAIN(TestWine)
#include "tst_wine.moc"
