// The region zoom in a real X window: a long zoom, giving it up, input after Escape, a release
// during it, a close during it or with a right-click, a given-up PNG, the return letting the tile
// go.
#include "xviewertest.h"

class TestXZoom : public XViewerTest {
    Q_OBJECT

private slots:
    void aliveDuringLongZoom();
    void giveUpAtOnce();
    void inputAfterEscape();
    void releaseDuringZoom();
    void closeDuringZoomKeepsClipboard();
    void closeWithARightClick_data();
    void closeWithARightClick();
    void givenUpPngSaysNothing();
    void returnLetsTheTileGo();
};

void TestXZoom::aliveDuringLongZoom()
{
    // A tile that takes seconds to decode. Meanwhile a window laid over the viewer and taken
    // away leaves no hole, and a second right-click is not applied once the tile shows; asked
    // to close meanwhile, the viewer ends, with status 0.
    for (const bool closing : {false, true}) {
        QTemporaryDir folder;
        QProcess viewer;
        QString window;
        QPoint origin;
        QVERIFY(startLongZoomViewer(folder, viewer, "Long zoom", &window, &origin));
        const QRgb map = pixelAt(origin + QPoint(100, 100));
        pointerAt(origin + QPoint(384, 256));
        xdotool({"click", "3"});
        QTRY_VERIFY(tileReadTo(viewer.processId()) >= 0);
        if (closing) {
            askToClose(window);
            QVERIFY(viewer.waitForFinished(30000));
            QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
            QCOMPARE(viewer.exitCode(), 0);
            continue;
        }
        // Still decoding: the map shows, and repaints what another window uncovers.
        QWidget cover;
        cover.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        cover.setGeometry(QRect(origin, QSize(300, 200)));
        cover.setPalette(QPalette(QColor(255, 0, 255)));
        cover.setAutoFillBackground(true);
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        QTRY_COMPARE(pixelAt(origin + QPoint(100, 100)), qRgb(255, 0, 255));
        cover.hide();
        QTRY_COMPARE(pixelAt(origin + QPoint(100, 100)), map);
        xdotool({"click", "3"});
        // Both before the decoding ended: it still has the tile open.
        QVERIFY2(tileReadTo(viewer.processId()) >= 0, "the decoding ended before the repaint and the right-click");
        // The tile shows, and stays: the wheel turned after the right-click pans the tile.
        QTRY_VERIFY_WITH_TIMEOUT(pixelAt(origin + QPoint(100, 100)) != map, 60000);
        const QImage tile = visibleMap(origin);
        pointerAt(origin + QPoint(384, 256));
        xdotool({"click", "5"});
        QTRY_VERIFY(movedBy(tile, visibleMap(origin), QPoint(0, 30)));
        QVERIFY(!isRedAt(origin + QPoint(384 - 3, 256)));
        viewer.kill();
        viewer.waitForFinished(5000);
    }
}

void TestXZoom::giveUpAtOnce()
{
    // Escape during a long zoom: the window repaints what another window uncovers and applies
    // a key pressed after Escape, before the decoding gets to the tile's picture. Asked to
    // close during a zoom, the viewer ends with status 0 before the decoding gets further,
    // whatever the decoder is at. Nothing is printed for a zoom given up.
    QTemporaryDir folder;
    QProcess viewer;
    QString window;
    QPoint origin;
    QVERIFY(startLongZoomViewer(folder, viewer, "Give up", &window, &origin));
    const QString pid = QString::number(viewer.processId());
    // What the map shows at window (100, 100), before and after the key moves it.
    const QRgb mapBefore = pixelAt(origin + QPoint(100, 100)), mapAfter = pixelAt(origin + QPoint(110, 100));
    const qint64 before = ProcessMemory::residentKiB(pid);
    const bool peaks = ProcessMemory::resetPeak(pid);
    pointerAt(origin + QPoint(384, 256));
    xdotool({"click", "3"});
    // Once the decoder reads the tile, which it reads all of before it writes a row.
    QTRY_VERIFY(tileReadTo(viewer.processId()) > 0);
    QWidget cover;
    cover.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    cover.setGeometry(QRect(origin, QSize(300, 200)));
    cover.setPalette(QPalette(QColor(255, 0, 255)));
    cover.setAutoFillBackground(true);
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    QTRY_COMPARE(pixelAt(origin + QPoint(100, 100)), qRgb(255, 0, 255));
    QVERIFY2(tileReadTo(viewer.processId()) < noiseTile().size(), "the decoder read the tile through before Escape");
    xdotool({"key", "Escape"});
    // The map's horizontal bar has the keys: the marker moves 10 pixels left.
    xdotool({"key", "Right"});
    cover.hide();
    const auto showsMap = [&] {
        const QRgb shown = pixelAt(origin + QPoint(100, 100));
        return shown == mapBefore || shown == mapAfter;
    };
    QTRY_VERIFY(showsMap());
    QTRY_VERIFY(isRedAt(origin + QPoint(374 - 3, 256)));
    QVERIFY(!isRedAt(origin + QPoint(384 - 3, 256)));
    // The decoding given up lets go of the tile, never having got far into its picture.
    QTRY_COMPARE(tileReadTo(viewer.processId()), -1);
    if (peaks && before > 0) {
        const qint64 held = ProcessMemory::peakKiB(pid) - before;
        qInfo("the zoom given up held %lld MiB at its height", held / 1024);
        QVERIFY2(held < NoiseCutShortKiB, qPrintable(QStringLiteral("%1 MiB").arg(held / 1024)));
    }

    // Asked to close during the next zoom: while the decoder reads the tile, and in its last
    // pass over the picture, once all of it is read. Up to its end the viewer never got far
    // into the picture.
    for (const bool lastPass : {false, true}) {
        if (lastPass)
            QVERIFY(startLongZoomViewer(folder, viewer, "Give up", &window, &origin));
        const QString id = QString::number(viewer.processId());
        const qint64 resident = ProcessMemory::residentKiB(id);
        const bool reset = ProcessMemory::resetPeak(id);
        pointerAt(origin + QPoint(384, 256));
        xdotool({"click", "3"});
        if (lastPass)
            QTRY_VERIFY_WITH_TIMEOUT(tileReadTo(viewer.processId()) >= noiseTile().size(), 60000);
        else
            QTRY_VERIFY(tileReadTo(viewer.processId()) > 0);
        askToClose(window);
        qint64 held = 0;
        QTRY_VERIFY_WITH_TIMEOUT((held = std::max(held, ProcessMemory::peakKiB(id) - resident),
                                  viewer.state() == QProcess::NotRunning), 30000);
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(viewer.exitCode(), 0);
        if (reset && resident > 0) {
            qInfo("%s: held %lld MiB at its height", lastPass ? "last pass" : "reading", held / 1024);
            QVERIFY2(held < NoiseCutShortKiB, qPrintable(QStringLiteral("%1 MiB").arg(held / 1024)));
        }
        const QByteArray printed = viewer.readAllStandardError();
        QVERIFY2(!printed.contains("JPEG"), printed.constData());
    }
}

void TestXZoom::inputAfterEscape()
{
    // Escape and a right-click straight after it, as one: the right-click zooms again, every
    // time, as on an idle window. A key pressed during that zoom is dropped, and Escape gives
    // it up in turn; the last right-click's tile shows.
    QTemporaryDir folder;
    QProcess viewer;
    QString window;
    QPoint origin;
    QVERIFY(startLongZoomViewer(folder, viewer, "After Escape", &window, &origin));
    const QRgb map = pixelAt(origin + QPoint(100, 100));
    pointerAt(origin + QPoint(384, 256));
    for (int round = 1; round <= 5; ++round) {
        xdotool({"click", "3"});
        QTRY_VERIFY(tileReadTo(viewer.processId()) > 0);
        // The key is dropped by the zoom the right-click started; on an idle map it would
        // move it. The wheel, turned once that zoom is given up, moves the map 30 pixels up
        // and no further: what came before it was not applied.
        xdotool({"key", "Escape", "click", "3", "key", "Right", "key", "Escape", "click", "5"});
        QTRY_VERIFY2(isRedAt(origin + QPoint(384 - 3, 256 - 30)),
                     qPrintable(QStringLiteral("round %1: the map moved otherwise").arg(round)));
        QVERIFY(!isRedAt(origin + QPoint(374 - 3, 256 - 30)));
        xdotool({"click", "4"});
        QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
        // The decodings given up let go of the tile.
        QTRY_COMPARE(tileReadTo(viewer.processId()), -1);
    }
    xdotool({"click", "3"});
    QTRY_VERIFY(tileReadTo(viewer.processId()) > 0);
    xdotool({"key", "Escape", "click", "3"});
    QTRY_VERIFY_WITH_TIMEOUT(pixelAt(origin + QPoint(100, 100)) != map, 60000);
    QVERIFY(!isRedAt(origin + QPoint(384 - 3, 256)));
    // Back on the map, which no key moved.
    xdotool({"click", "3"});
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    viewer.kill();
    viewer.waitForFinished(5000);
    const QByteArray printed = viewer.readAllStandardError();
    QVERIFY2(!printed.contains("JPEG"), printed.constData());
}

void TestXZoom::releaseDuringZoom()
{
    // The left button, held as a zoom begins, is let go while the tile decodes; the zoom is
    // then given up. On the horizontal bar's right arrow (a keyboard zoom): the map stops
    // scrolling. Dragging the map (a right-click zoom): the drag is over, and a drag with the
    // right button does not pan the map.
    QTemporaryDir folder;
    QProcess viewer;
    QString window;
    QPoint origin;
    QVERIFY(startLongZoomViewer(folder, viewer, "Release", &window, &origin));
    pointerAt(origin + QPoint(744, 504));
    xdotool({"mousedown", "1"});
    xdotool({"key", "Menu"});
    QTRY_VERIFY(tileReadTo(viewer.processId()) > 0);
    xdotool({"mouseup", "1"});
    xdotool({"key", "Escape"});
    // The bar stepped the map left while the button was held; the wheel, turned after the
    // release and Escape, moves it 30 up. From then on, for longer than a bar waits before
    // it steps again, and until the wheel turned back has moved it down, the map stays.
    pointerAt(origin + QPoint(400, 300));
    xdotool({"click", "5"});
    QPoint marker;
    QTRY_COMPARE((marker = markerIn(visibleMap(origin))).y(), 256 - 30);
    QVERIFY(marker.x() < 384);
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 1000)
        QVERIFY2(markerIn(visibleMap(origin)) == marker, "the map scrolled on after the button was let go");
    xdotool({"click", "4"});
    QTRY_VERIFY2(markerIn(visibleMap(origin)) == marker + QPoint(0, 30), "the map scrolled on after the button was let go");

    // The drag moves the map 20 left and 10 up; the right-click zooms.
    const QImage stepped = visibleMap(origin);
    xdotool({"mousedown", "1"});
    pointerAt(origin + QPoint(390, 295));
    pointerAt(origin + QPoint(380, 290));
    xdotool({"click", "3"});
    QTRY_VERIFY(tileReadTo(viewer.processId()) > 0);
    xdotool({"mouseup", "1"});
    xdotool({"key", "Escape"});
    xdotool({"mousedown", "3"});
    pointerAt(origin + QPoint(350, 260));
    pointerAt(origin + QPoint(320, 230));
    // Right, after the right-button drag: the map 10 further left, and no more.
    xdotool({"key", "Right"});
    QTRY_VERIFY2(movedBy(stepped, visibleMap(origin), QPoint(30, 10)), "a right-button drag panned the map");
    viewer.kill();
    viewer.waitForFinished(5000);
    xdotool({"mouseup", "3"});
}

void TestXZoom::closeDuringZoomKeepsClipboard()
{
    // A view copied with Ctrl+C outlives the viewer: closed while idle, or during a zoom, the
    // viewer hands its clipboard to the desktop's clipboard manager and ends normally.
    for (const bool zooming : {false, true}) {
        ClipboardManager manager;
        QVERIFY(manager.ownsManager());
        QTemporaryDir folder;
        QProcess viewer;
        QString window;
        QPoint origin;
        QVERIFY(startLongZoomViewer(folder, viewer, "Clipboard", &window, &origin));
        xdotool({"key", "ctrl+c"});
        QTRY_VERIFY(manager.clipboardOwned());
        if (zooming) {
            pointerAt(origin + QPoint(384, 256));
            xdotool({"click", "3"});
            QTRY_VERIFY(tileReadTo(viewer.processId()) >= 0);
        }
        askToClose(window);
        bool asked = false;
        QTRY_VERIFY_WITH_TIMEOUT((asked = asked || manager.askedToSave()) || viewer.state() == QProcess::NotRunning, 20000);
        asked = asked || manager.askedToSave();
        QVERIFY2(asked, zooming ? "closed during a zoom, it ended without handing its clipboard over"
                                : "closed, it ended without handing its clipboard over");
        QVERIFY(viewer.waitForFinished(20000));
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(viewer.exitCode(), 0);
        const QByteArray printed = printedBy(viewer);
        QVERIFY2(printed.isEmpty(), printed.constData());
    }
}

void TestXZoom::closeWithARightClick_data()
{
    QTest::addColumn<bool>("zooming");   // a long zoom waits for its tile as the two come
    QTest::newRow("idle") << false;
    QTest::newRow("during a zoom") << true;
}

void TestXZoom::closeWithARightClick()
{
    // Asked to close by the window manager with a right-click on the map in the same X flush:
    // the viewer ends with status 0 having decoded no tile for its closed window; at its
    // height it held less than the tile's coefficients.
    QFETCH(bool, zooming);
    QTemporaryDir folder;
    QProcess viewer;
    QString window;
    QPoint origin;
    QVERIFY(startLongZoomViewer(folder, viewer, "Close click", &window, &origin));
    const QString pid = QString::number(viewer.processId());
    pointerAt(origin + QPoint(384, 256));
    const qint64 before = ProcessMemory::residentKiB(pid);
    const bool peaks = ProcessMemory::resetPeak(pid);
    if (zooming) {
        xdotool({"click", "3"});
        QTRY_VERIFY(tileReadTo(viewer.processId()) > 0);
    }
    // Sent while the viewer is stopped, so that it reads the two in one go, however busy the
    // machine.
    QCOMPARE(::kill(pid_t(viewer.processId()), SIGSTOP), 0);
    askToClose(window, true);
    QElapsedTimer sinceClose;
    sinceClose.start();
    QCOMPARE(::kill(pid_t(viewer.processId()), SIGCONT), 0);
    qint64 held = 0;
    QTRY_VERIFY_WITH_TIMEOUT((held = std::max(held, ProcessMemory::peakKiB(pid) - before),
                              viewer.state() == QProcess::NotRunning), 30000);
    const qint64 ended = sinceClose.elapsed();
    QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(viewer.exitCode(), 0);
    qInfo("ended %lld ms after the close request, holding %lld MiB more at its height", ended, held / 1024);
    if (peaks && before > 0)
        QVERIFY2(held < NoiseCoefficientsKiB, qPrintable(QStringLiteral("%1 MiB").arg(held / 1024)));
}

void TestXZoom::givenUpPngSaysNothing()
{
    // A PNG named as a tile, given up with Escape while it decodes, then the viewer closed:
    // nothing is printed, and the viewer ends with status 0.
    QTemporaryDir folder;
    QProcess viewer;
    QPoint origin;
    const QString window = startViewer(folder, viewer, "Png tile\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                       QStringLiteral("^Png tile"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    QImage picture(8192, 4096, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb(x % 251, y % 241, (x + y) % 239);
    }
    QImageWriter png(folder.filePath(QStringLiteral("maps/20_17.jpg")), "png");
    png.setCompression(1);
    QVERIFY(png.write(picture));
    xdotool({"windowfocus", "--sync", window});
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    pointerAt(origin + QPoint(384, 256));
    xdotool({"click", "3"});
    QTRY_VERIFY(tileReadTo(viewer.processId()) > 0);
    xdotool({"key", "Escape"});
    // Back on the map: a key moves it.
    xdotool({"key", "Right"});
    QTRY_VERIFY_WITH_TIMEOUT(isRedAt(origin + QPoint(374 - 3, 256)), 20000);
    askToClose(window);
    QVERIFY(viewer.waitForFinished(30000));
    QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(viewer.exitCode(), 0);
    const QByteArray printed = printedBy(viewer);
    QVERIFY2(printed.isEmpty(), printed.constData());
}

void TestXZoom::returnLetsTheTileGo()
{
    // A tile's picture is kept while it shows: back on the map, the viewer gives its memory
    // back to the system (an 8192-pixel square tile holds 256 MiB), without a zoom or a
    // hand-over after it.
    constexpr int Side = 8192;
    constexpr qint64 PictureKiB = qint64(Side) * Side * 4 / 1024;
    QTemporaryDir folder;
    QProcess viewer;
    // In the sanitizer build, memory freed goes back to the system at once, not into quarantine.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=0"));
    viewer.setProcessEnvironment(environment);
    QPoint origin;
    const QString window = startViewer(folder, viewer, "Memory test\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                       QStringLiteral("^Memory test"), {QStringLiteral("vornex2")}, &origin);
    const auto stop = qScopeGuard([&] {
        viewer.kill();
        viewer.waitForFinished(5000);
    });
    QVERIFY(!window.isEmpty());
    {
        QImage tile(Side, Side, QImage::Format_RGB32);
        tile.fill(QColor(90, 90, 90));
        QVERIFY(tile.save(folder.filePath(QStringLiteral("maps/20_17.jpg")), "JPEG", 90));
    }
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    const QString pid = QString::number(viewer.processId());
    const qint64 onMap = ProcessMemory::residentKiB(pid);
    QVERIFY(onMap > 0);
    pointerAt(origin + QPoint(384, 256));
    xdotool({"click", "3"});
    // The tile shows: grey where the map was.
    QTRY_VERIFY_WITH_TIMEOUT(!isRedAt(origin + QPoint(384 - 3, 256)) && qAbs(qRed(pixelAt(origin + QPoint(300, 300))) - 90) <= 3,
                             60000);
    const qint64 onTile = ProcessMemory::residentKiB(pid);
    QVERIFY2(onTile - onMap > PictureKiB * 3 / 4, qPrintable(QStringLiteral("%1 KiB on the map, %2 KiB on the tile").arg(onMap).arg(onTile)));
    xdotool({"click", "3"});
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    qint64 back = 0;
    QTRY_VERIFY2_WITH_TIMEOUT((back = ProcessMemory::residentKiB(pid)) - onMap < PictureKiB / 4,
                              qPrintable(QStringLiteral("%1 KiB on the map, %2 KiB after the return").arg(onMap).arg(back)), 10000);
    qInfo("resident: %lld KiB on the map, %lld KiB on the tile, %lld KiB after the return", onMap, onTile, back);
    // Nor is the tile's file held.
    QCOMPARE(tileReadTo(viewer.processId()), -1);
    QCOMPARE(viewer.state(), QProcess::Running);
}

QTEST_MAIN(TestXZoom)
#include "tst_xzoom.moc"
