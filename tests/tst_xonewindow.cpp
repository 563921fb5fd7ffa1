// One window for the browser's launches, with the real viewer in a real X window.
#include "xviewertest.h"

class TestXOneWindow : public XViewerTest {
    Q_OBJECT

private slots:
    void oneWindowTakesTheNextSpawn();
    void oneWindowKeepsItsSpawnOnABadFile();
    void oneWindowReplacesStartupsErrorBox();
    void oneWindowGivesUpAZoom();
    void oneWindowComesToTheDesktopInUse();
    void oneWindowClosesMenusAndTooltips();
    void oneWindowForLaunchesAtOnce();
    void oneWindowAfterAKilledViewer();
    void windowsOfTheirOwn_data();
    void windowsOfTheirOwn();
};

void TestXOneWindow::oneWindowTakesTheNextSpawn()
{
    // With one window chosen, a second launch after the browser rewrote graph.txt ends with
    // status 0, printing nothing, and the first window, zoomed into a tile and panned, shows
    // the new spawn pixel for pixel as a fresh start-up of it does.
    QTemporaryDir folder;
    writeSettings(folder, OneWindow);
    QProcess first;
    QPoint origin;
    const QString window = startViewer(folder, first, "First spawn\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                       QStringLiteral("^First spawn"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    xdotool({"windowfocus", "--sync", window});
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    pointerAt(origin + QPoint(384, 256));
    xdotool({"click", "3"});
    QTRY_VERIFY(isRedAt(origin + QPoint(313 - 3, 401)));
    xdotool({"key", "Right"});
    QTRY_VERIFY(isRedAt(origin + QPoint(303 - 3, 401)));

    writeGraph(folder, SecondSpawn);
    QByteArray printed;
    QCOMPARE(launchToEnd(folder, &printed), 0);
    QVERIFY2(printed.isEmpty(), printed.constData());
    QTRY_COMPARE(windowName(window), SecondTitle);
    QCOMPARE(windowsNamed(QStringLiteral("^Second spawn")), QStringList{window});
    QImage handedOver;
    QTRY_VERIFY(!isRedAt(origin + QPoint(303 - 3, 401)) && (handedOver = innerArea(origin), true));
    // The keys pan the map again, from its bar.
    xdotool({"key", "Right"});
    QTRY_VERIFY(innerArea(origin) != handedOver);
    xdotool({"key", "Left"});
    QTRY_COMPARE(innerArea(origin), handedOver);
    first.kill();
    first.waitForFinished(5000);

    QTemporaryDir freshFolder;
    QProcess fresh;
    QPoint freshOrigin;
    QVERIFY(!startViewer(freshFolder, fresh, SecondSpawn, QStringLiteral("^Second spawn"), {QStringLiteral("vornex2")},
                         &freshOrigin).isEmpty());
    QTRY_COMPARE(innerArea(freshOrigin), handedOver);
    fresh.kill();
    fresh.waitForFinished(5000);
}

void TestXOneWindow::oneWindowKeepsItsSpawnOnABadFile()
{
    // A graph.txt that start-up refuses: the running viewer reports it in its box, as
    // start-up words it, and keeps its spawn. A launch while that box is open does not wait for
    // it; its spawn shows once the box is closed.
    QTemporaryDir folder;
    writeSettings(folder, OneWindow);
    QProcess first;
    QPoint origin;
    const QString window = startViewer(folder, first, "Kept spawn\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                       QStringLiteral("^Kept spawn"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    const QImage before = innerArea(origin);

    writeGraph(folder, "Bad spawn\r\nsin,10000,x\r\n");
    QCOMPARE(launchToEnd(folder), 0);
    const QString box = awaitWindow(QStringLiteral("^spawnmap$"));
    QVERIFY(!box.isEmpty());
    QByteArray printed;
    QTRY_VERIFY2((printed += first.readAllStandardError())
                     .contains("spawnmap: Type mismatch: graph.txt line 2, field 2 \"x\" is not a number"),
                 printed.constData());
    // Outside the box, the window is as it was.
    QImage now = innerArea(origin);
    QImage was = before;
    const QRect boxArea = xscreen::windowGeometry(box).translated(-origin).adjusted(-8, -40, 8, 8);
    for (QImage *picture : {&now, &was})
        for (int y = 0; y < picture->height(); ++y)
            for (int x = 0; x < picture->width(); ++x)
                if (boxArea.contains(x, y))
                    picture->setPixel(x, y, 0);
    QCOMPARE(now, was);
    QCOMPARE(windowName(window), QStringLiteral("Kept spawn   ( Total = 1 )"));

    writeGraph(folder, SecondSpawn);
    QCOMPARE(launchToEnd(folder), 0);
    QCOMPARE(windowName(window), QStringLiteral("Kept spawn   ( Total = 1 )"));
    QVERIFY(closeBox(box));
    QTRY_COMPARE(windowName(window), SecondTitle);
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(5000);
}

void TestXOneWindow::oneWindowReplacesStartupsErrorBox()
{
    // The first viewer stopped at start-up on a bad graph.txt, its box open: a launch neither
    // waits for it nor opens a window of its own. The box closes and the one viewer reads the
    // new file: another bad one is reported in the one box, a good one shows in the one window.
    QTemporaryDir folder;
    writeSettings(folder, OneWindow);
    QProcess first;
    const QString box = startViewer(folder, first, "Bad spawn\r\nsin,10000,x\r\n", QStringLiteral("^spawnmap$"),
                                    {QStringLiteral("vornex2")});
    QVERIFY(!box.isEmpty());
    QByteArray printed;
    QTRY_VERIFY((printed += first.readAllStandardError()).contains("field 2 \"x\" is not a number"));

    writeGraph(folder, "Worse spawn\r\nsin,y,1\r\n");
    QCOMPARE(launchToEnd(folder), 0);
    QTRY_VERIFY((printed += first.readAllStandardError()).contains("field 1 \"y\" is not a number"));
    QTRY_COMPARE(windowsNamed(QStringLiteral("^spawnmap$")).size(), 1);

    writeGraph(folder, SecondSpawn);
    QCOMPARE(launchToEnd(folder), 0);
    const QString window = awaitWindow(QStringLiteral("^Second spawn"));
    QVERIFY(!window.isEmpty());
    QCOMPARE(windowName(window), SecondTitle);
    QTRY_VERIFY(windowsNamed(QStringLiteral("^spawnmap$")).isEmpty());
    QCOMPARE(first.state(), QProcess::Running);
    // Later launches come to it too.
    QCOMPARE(launchToEnd(folder), 0);
    QCOMPARE(windowsNamed(QStringLiteral("^Second spawn")), QStringList{window});
    first.kill();
    first.waitForFinished(5000);
}

void TestXOneWindow::oneWindowGivesUpAZoom()
{
    // A launch during a zoom that takes seconds: the zoom is given up, its decoding let go of,
    // and the new spawn shows on the map.
    QTemporaryDir folder;
    writeSettings(folder, OneWindow);
    QProcess first;
    QString window;
    QPoint origin;
    QVERIFY(startLongZoomViewer(folder, first, "Zooming spawn", &window, &origin));
    pointerAt(origin + QPoint(384, 256));
    xdotool({"click", "3"});
    QTRY_VERIFY(tileReadTo(first.processId()) >= 0);
    writeGraph(folder, SecondSpawn);
    QCOMPARE(launchToEnd(folder), 0);
    QTRY_COMPARE(windowName(window), SecondTitle);
    QTRY_VERIFY(tileReadTo(first.processId()) < 0);
    // Centred on the new point: the map shows its marker at the view's centre.
    QTRY_VERIFY((markerIn(visibleMap(origin)) - QPoint(384, 256)).manhattanLength() <= 2);
    first.kill();
    first.waitForFinished(5000);
}

void TestXOneWindow::oneWindowComesToTheDesktopInUse()
{
    // With the viewer left on another virtual desktop, a launch's spawn shows on the desktop
    // the user is on, in the active window, as a fresh start-up's would.
    if (qEnvironmentVariable("SPAWNMAP_TEST_WM") != u"openbox")
        QSKIP("Needs a window manager with virtual desktops: ctest runs it as tst_xonewindow_desktops");
    QProcess manager;
    manager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY(manager.waitForStarted());
    const auto stopManager = qScopeGuard([&] {
        manager.kill();
        manager.waitForFinished(5000);
    });
    // Openbox's own configuration has four.
    QTRY_VERIFY(xdotool({"get_num_desktops"}).trimmed().toInt() >= 2);

    QTemporaryDir folder;
    writeSettings(folder, OneWindow);
    QProcess first;
    const QString window = startViewer(folder, first, "First spawn\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                       QStringLiteral("^First spawn"), {QStringLiteral("vornex2")});
    QVERIFY(!window.isEmpty());
    const auto stopViewer = qScopeGuard([&] {
        first.kill();
        first.waitForFinished(5000);
    });
    xdotool({"set_desktop_for_window", window, "1"});
    xdotool({"set_desktop", "0"});
    QTRY_VERIFY(!windowsNamed(QStringLiteral("^First spawn")).contains(window));
    QCOMPARE(xdotool({"get_desktop"}).trimmed(), QStringLiteral("0"));

    writeGraph(folder, SecondSpawn);
    QCOMPARE(launchToEnd(folder), 0);
    QTRY_COMPARE(windowName(window), SecondTitle);
    QTRY_VERIFY(windowsNamed(QStringLiteral("^Second spawn")).contains(window));
    QTRY_COMPARE(xdotool({"get_desktop_for_window", window}).trimmed(), QStringLiteral("0"));
    QCOMPARE(xdotool({"get_desktop"}).trimmed(), QStringLiteral("0"));
    QTRY_COMPARE(xdotool({"getactivewindow"}).trimmed(), window);
}

void TestXOneWindow::oneWindowClosesMenusAndTooltips()
{
    // A launch while the comment box's menu is open, then while the map's tooltip shows: the
    // new spawn shows in the window, and the menu and the tooltip are gone with the old one.
    QTemporaryDir folder;
    writeSettings(folder, OneWindow);
    QProcess first;
    QPoint origin;
    const QString window = startViewer(folder, first, "Menu spawn\r\nTotal,1\r\nsin,10000,-20000\r\nComentario,texto\r\n",
                                       QStringLiteral("^Menu spawn"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    xdotool({"windowfocus", "--sync", window});
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    // The viewer's windows on the screen but its own: its menu, its tooltip.
    const auto others = [&] {
        QStringList shown = xdotool({"search", "--onlyvisible", "--pid", QString::number(first.processId())})
                                .split(u'\n', Qt::SkipEmptyParts);
        shown.removeAll(window);
        return shown.size();
    };
    for (const bool menu : {true, false}) {
        if (menu) {
            pointerAt(origin + QPoint(8 + 20, 8 + 9));
            xdotool({"click", "3"});
        } else {
            // Held still over the map.
            pointerAt(origin + QPoint(400, 300));
        }
        QTRY_COMPARE(others(), 1);
        const QByteArray title = menu ? "Menu gone" : "Tooltip gone";
        writeGraph(folder, title + "\r\nsin,11000,-19000\r\nComentario,otro\r\n");
        QCOMPARE(launchToEnd(folder), 0);
        QTRY_COMPARE(windowName(window), QString::fromLatin1(title));
        QTRY_COMPARE(others(), 0);
    }
    first.kill();
    first.waitForFinished(5000);
}

void TestXOneWindow::oneWindowForLaunchesAtOnce()
{
    // Two launches at the same instant and no viewer running: one window; the other launch
    // ends with status 0.
    QTemporaryDir folder;
    QVERIFY(layOutKilled(folder, "Both at once"));

    QProcess launches[2];
    for (QProcess &launch : launches) {
        launch.setWorkingDirectory(folder.path());
        launch.start(folder.filePath(QStringLiteral("spawnmap")), {QStringLiteral("vornex2")});
    }
    for (QProcess &launch : launches)
        QVERIFY(launch.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(launches[0].state() == QProcess::NotRunning || launches[1].state() == QProcess::NotRunning, 30000);
    QProcess &ended = launches[0].state() == QProcess::NotRunning ? launches[0] : launches[1];
    QProcess &viewer = &ended == &launches[0] ? launches[1] : launches[0];
    QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ended.exitCode(), 0);
    QTRY_COMPARE(windowsNamed(QStringLiteral("^Both at once")).size(), 1);
    QCOMPARE(viewer.state(), QProcess::Running);
    viewer.kill();
    viewer.waitForFinished(5000);
}

void TestXOneWindow::oneWindowAfterAKilledViewer()
{
    // A viewer killed leaves its socket behind: the next launch starts a window of its own all
    // the same, and takes the launches after it.
    QTemporaryDir folder;
    QVERIFY(layOutKilled(folder, "Killed spawn"));

    writeGraph(folder, "Next spawn\r\nsin,10000,-20000\r\n");
    QProcess next;
    next.setWorkingDirectory(folder.path());
    next.start(folder.filePath(QStringLiteral("spawnmap")), {QStringLiteral("vornex2")});
    const QString window = windowNamed("^Next spawn");
    QVERIFY(!window.isEmpty());
    writeGraph(folder, SecondSpawn);
    QCOMPARE(launchToEnd(folder), 0);
    QTRY_COMPARE(windowName(window), SecondTitle);
    next.kill();
    next.waitForFinished(5000);
}

void TestXOneWindow::windowsOfTheirOwn_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("twoFolders");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no settings file") << QByteArray() << false << QStringList{"vornex2"};
    QTest::newRow("another value, an unknown line") << QByteArray("[Viewer]\r\nOneWindow=yes\r\nZoom=2\r\n[Other\r\n") << false
                                                    << QStringList{"vornex2"};
    QTest::newRow("not the browser's launch") << QByteArray(OneWindow) << false << QStringList{};
    QTest::newRow("two program folders") << QByteArray(OneWindow) << true << QStringList{"vornex2"};
}

void TestXOneWindow::windowsOfTheirOwn()
{
    // Each of these launches keeps what it shows for itself: its own window, or the launch
    // message and status 2.
    QFETCH(QByteArray, settings);
    QFETCH(bool, twoFolders);
    QFETCH(QStringList, arguments);
    QTemporaryDir folders[2];
    for (QTemporaryDir &folder : folders)
        if (!settings.isEmpty())
            writeSettings(folder, settings);
    QProcess first, second;
    QVERIFY(!startViewer(folders[0], first, "Own window\r\nsin,10000,-20000\r\n", QStringLiteral("^Own window"),
                         {QStringLiteral("vornex2")}).isEmpty());
    const QString expected = arguments.isEmpty() ? QStringLiteral("^spawnmap$") : QStringLiteral("^Own window");
    QTemporaryDir &secondFolder = folders[twoFolders ? 1 : 0];
    QVERIFY(!startViewer(secondFolder, second, "Own window\r\nsin,10000,-20000\r\n", expected, arguments).isEmpty());
    if (arguments.isEmpty()) {
        xdotool({"windowfocus", "--sync", windowsNamed(expected).value(0)});
        xdotool({"key", "Return"});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 2);
    } else {
        QTRY_COMPARE(windowsNamed(expected).size(), 2);
    }
    QCOMPARE(first.state(), QProcess::Running);
    for (QProcess *viewer : {&first, &second}) {
        viewer->kill();
        viewer->waitForFinished(5000);
    }
}

QTEST_MAIN(TestXOneWindow)
#include "tst_xonewindow.moc"
