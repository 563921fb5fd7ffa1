// The Windows programs of the zip, run under Wine on an X display (Xvfb), against the Linux
// programs of the same source: the launch message, an error box, the demo window pixel for
// pixel, a right-click into a tile, and the exporter's pictures. scripts/test-windows runs it
// with SPAWNMAP_WINDOWS_DIR naming the unpacked zip.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Source = QStringLiteral(SOURCE_DIR);

struct Run {
    int exitCode = -1;
    QString errors;
    QString output;
};

QString xdotool(const QStringList &arguments, int timeout = 30000)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeout) || process.exitCode() != 0)
        qWarning() << "xdotool" << arguments << process.readAllStandardError();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QImage tilePicture()
{
    QImage tile(512, 512, QImage::Format_RGB32);
    tile.fill(QColor(90, 90, 90));
    return tile;
}

bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

} // namespace

class TestWine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void launchMessage_data();
    void launchMessage();
    void errorBox();
    void demoWindowAsOnLinux();
    void rightClickOpensTile();
    void exporterAsOnLinux_data();
    void exporterAsOnLinux();
    void exporterVersion();

private:
    // Runs `program` (a Windows .exe under Wine, or a Linux program) in `folder`. With a
    // `boxTitle`, waits for a window of that title, presses Enter in it and checks that it closes.
    Run run(const QString &program, const QStringList &arguments, const QString &folder,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
            const QString &boxTitle = QString());
    QString windowsProgram(const QString &name) const { return m_windows.filePath(name); }
    QString linuxProgram(const QString &name) const { return QStringLiteral(LINUX_BUILD_DIR "/") + name; }
    // A folder with the viewer copied in beside graph.txt, as the browser lays it out.
    void layOut(const QTemporaryDir &folder, const QString &viewer, const QByteArray &graph);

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
        const QString box = xdotool({"search", "--sync", "--onlyvisible", "--name", boxTitle}).section(u'\n', 0, 0);
        if (box.isEmpty()) {
            result.errors = QStringLiteral("no window titled ") + boxTitle;
            process.kill();
            process.waitForFinished();
            return result;
        }
        // No window manager runs on the virtual screen: focus the box directly, then press
        // Enter as a keyboard would; again if the box was not ready for it.
        for (int attempt = 0; attempt < 6 && process.state() != QProcess::NotRunning; ++attempt) {
            QTest::qWait(500);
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
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return result;
}

void TestWine::layOut(const QTemporaryDir &folder, const QString &viewer, const QByteArray &graph)
{
    QVERIFY(QFile::copy(viewer, folder.filePath(QFileInfo(viewer).fileName())));
    writeFile(folder.filePath(QStringLiteral("graph.txt")), graph);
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

void TestWine::demoWindowAsOnLinux()
{
    QFile demo(Source + QStringLiteral("/demo/graph.txt"));
    QVERIFY(demo.open(QIODevice::ReadOnly));
    const QByteArray graph = demo.readAll();
    QImage shots[2];
    const QString programs[2] = {windowsProgram(QStringLiteral("spawnmap.exe")), linuxProgram(QStringLiteral("spawnmap"))};
    for (int i = 0; i < 2; ++i) {
        QTemporaryDir folder;
        layOut(folder, programs[i], graph);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SPAWNMAP_SCREENSHOT"), QStringLiteral("shot.png"));
        const QString program = folder.filePath(QFileInfo(programs[i]).fileName());
        const Run result = run(program, {QStringLiteral("vornex2")}, folder.path(), environment);
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        shots[i] = QImage(folder.filePath(QStringLiteral("shot.png"))).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shots[i].size(), QSize(768, 513));
    }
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
    const QString window = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Wine test"}).section(u'\n', 0, 0);
    QVERIFY(!window.isEmpty());
    QTest::qWait(1500);
    // Wine draws the window's frame itself; the inner area is found by its picture: world
    // (10000, -20000) is centred at inner (384, 256), where the red marker's arms cross.
    QRect frame;
    for (const QString &line : xdotool({"getwindowgeometry", "--shell", window}).split(u'\n')) {
        if (line.startsWith(QLatin1String("X="))) frame.moveLeft(line.mid(2).toInt());
        if (line.startsWith(QLatin1String("Y="))) frame.moveTop(line.mid(2).toInt());
        if (line.startsWith(QLatin1String("WIDTH="))) frame.setWidth(line.mid(6).toInt());
        if (line.startsWith(QLatin1String("HEIGHT="))) frame.setHeight(line.mid(7).toInt());
    }
    const auto grab = [&] {
        return QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .toImage().convertToFormat(QImage::Format_RGB32);
    };
    QImage screen = grab();
    QPoint origin(-1, -1);
    for (int y = 0; y + 300 < screen.height() && origin.x() < 0; ++y)
        for (int x = 0; x + 400 < screen.width(); ++x) {
            const QPoint centre(x + 384, y + 256);
            if (isRed(screen.pixel(centre)) && isRed(screen.pixel(centre + QPoint(-6, 0)))
                && isRed(screen.pixel(centre + QPoint(6, 0))) && isRed(screen.pixel(centre + QPoint(0, -6)))
                && !isRed(screen.pixel(centre + QPoint(-8, 0))) && !isRed(screen.pixel(centre + QPoint(0, -8)))) {
                origin = QPoint(x, y);
                break;
            }
        }
    QVERIFY2(origin.x() >= 0, "the marker is not where the centred view puts it");
    const QPoint marker = frame.topLeft() + origin + QPoint(384, 256);
    xdotool({"mousemove", "--sync", QString::number(marker.x()), QString::number(marker.y())});
    xdotool({"click", "3"});
    // Tile 20_17: the point is at tile pixel (157, 201) on a grey picture.
    QTRY_VERIFY_WITH_TIMEOUT(isRed(grab().pixel(origin + QPoint(157 - 3, 201))), 10000);
    screen = grab();
    const QRgb grey = screen.pixel(origin + QPoint(300, 350));
    QVERIFY(qAbs(qRed(grey) - 90) <= 3 && qAbs(qGreen(grey) - 90) <= 3 && qAbs(qBlue(grey) - 90) <= 3);
    // And back.
    xdotool({"click", "3"});
    QTRY_VERIFY_WITH_TIMEOUT(isRed(grab().pixel(origin + QPoint(384 - 3, 256))), 10000);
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

QTEST_MAIN(TestWine)
#include "tst_wine.moc"
