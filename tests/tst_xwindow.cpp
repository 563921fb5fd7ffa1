// The viewer's window in a real X window: drag, zoom and return, the wheel over a bar and the
// hint, boxes standing alone with the icon, a stretched window.
#include "xviewertest.h"

class TestXWindow : public XViewerTest {
    Q_OBJECT

private slots:
    void dragZoomAndReturn();
    void wheelOverBarAndHint();
    void boxesStandAloneWithIcon();
    void stretchedWindow();
};

void TestXWindow::dragZoomAndReturn()
{
    const auto pointer = [&](QPoint windowPixel) {
        const QPoint at = m_origin + windowPixel;
        xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    };
    // World (10000, -20000) is map pixel (708, 1208); the view centres it at window (384, 256).
    // The emphasised marker's arms are red.
    QTRY_VERIFY(isRed(QPoint(384 - 3, 256)));
    QVERIFY(isRed(QPoint(384, 256 + 3)));

    // Drag the map 100 left and 50 up in steps.
    pointer(QPoint(400, 300));
    xdotool({"mousedown", "1"});
    for (int i = 1; i <= 5; ++i)
        pointer(QPoint(400 - 20 * i, 300 - 10 * i));
    xdotool({"mouseup", "1"});
    QTRY_VERIFY(isRed(QPoint(284 - 3, 206)));
    QVERIFY(!isRed(QPoint(384 - 3, 256)));

    // Right-click on the marker opens tile 20_17, where the point is tile pixel (157, 201).
    pointer(QPoint(284, 206));
    xdotool({"click", "3"});
    QTRY_VERIFY(isRed(QPoint(157 - 3, 201)));
    QVERIFY(!isRed(QPoint(284 - 3, 206)));

    // Right-click again: the map is back where it was.
    xdotool({"click", "3"});
    QTRY_VERIFY(isRed(QPoint(284 - 3, 206)));
    QVERIFY(!isRed(QPoint(157 - 3, 201)));
}

void TestXWindow::wheelOverBarAndHint()
{
    // Over the vertical bar and the hint box a notch moves the map as over the map: three
    // arrow steps, 30 pixels; a bar's own wheel would move it 10.
    pointerAt(m_origin + QPoint(384, 256));
    QTRY_VERIFY(isRed(QPoint(284 - 3, 206)));
    pointerAt(m_origin + QPoint(760, 100));
    xdotool({"click", "5"});
    QTRY_VERIFY(isRed(QPoint(284 - 3, 176)));
    pointerAt(m_origin + QPoint(700, 488));
    xdotool({"click", "5"});
    QTRY_VERIFY(isRed(QPoint(284 - 3, 146)));
    xdotool({"click", "4"});
    xdotool({"click", "4"});
    QTRY_VERIFY(isRed(QPoint(284 - 3, 206)));
}

void TestXWindow::boxesStandAloneWithIcon()
{
    // The launch box and a start-up error box: top-level windows of their own, named after the
    // program and carrying its icon; Enter closes them and the status tells which it was.
    const struct { QStringList arguments; QByteArray graph; int status; } cases[] = {
        {{}, "Box test\r\nsin,10000,-20000\r\n", 2},
        {{QStringLiteral("vornex2")}, "Box test\r\nsin,10000,x\r\n", 1},
    };
    for (const auto &c : cases) {
        QTemporaryDir folder;
        QProcess viewer;
        const QString box = startViewer(folder, viewer, c.graph, QStringLiteral("^spawnmap$"), c.arguments);
        QVERIFY(!box.isEmpty());
        const QString properties = xprop(box, {"WM_NAME", "WM_TRANSIENT_FOR", "_NET_WM_ICON"});
        QVERIFY2(properties.contains(QLatin1String("WM_NAME(STRING) = \"spawnmap\"")) ||
                 properties.contains(QLatin1String("WM_NAME(UTF8_STRING) = \"spawnmap\"")), qPrintable(properties));
        // Qt makes every dialog transient for its unmapped group leader, which window managers
        // read as no owner at all; never for the viewer's window, which is not shown.
        const qsizetype owner = properties.indexOf(QLatin1String("WM_TRANSIENT_FOR(WINDOW): window id # "));
        if (owner >= 0) {
            const QString id = properties.mid(owner + 38).section(u'\n', 0, 0).trimmed();
            QVERIFY2(xprop(id, {"WM_CLIENT_LEADER"}).contains(QLatin1String("window id # ") + id), qPrintable(properties));
        }
        // Every size of the icon, so that no taskbar scales one up.
        for (int size : {16, 24, 32, 48, 64})
            QVERIFY2(properties.contains(QStringLiteral("Icon (%1 x %1)").arg(size)), qPrintable(properties.left(300)));
        xdotool({"windowfocus", "--sync", box});
        xdotool({"key", "Return"});
        QVERIFY(viewer.waitForFinished(10000));
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(viewer.exitCode(), c.status);
    }
}

void TestXWindow::stretchedWindow()
{
    // With no window manager to heed the fixed size, X gives the window the size a tool asks
    // for: the added area shows the window's background, one colour, and no map.
    QTemporaryDir folder;
    QProcess viewer;
    QPoint origin;
    const QString window = startViewer(folder, viewer, "Stretch test\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                       QStringLiteral("^Stretch test"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    const QSize stretched(1000 - origin.x(), 760 - origin.y());
    xdotool({"windowsize", window, QString::number(stretched.width()), QString::number(stretched.height())});
    QTRY_COMPARE(xdotool({"getwindowgeometry", window}).section(QStringLiteral("Geometry: "), 1).trimmed(),
                 QStringLiteral("%1x%2").arg(stretched.width()).arg(stretched.height()));
    // Once the added area is painted: the first pixel there that shows otherwise than the
    // bottom right corner, a grey, or none.
    const auto otherThanBackground = [&] {
        const QImage shot = xscreen::grab(QRect(origin, stretched));
        const QRgb background = shot.pixel(stretched.width() - 1, stretched.height() - 1);
        if (qRed(background) != qGreen(background))
            return QStringLiteral("the corner is not grey");
        for (int y = 0; y < stretched.height(); y += 5)
            for (int x = 0; x < stretched.width(); x += 5)
                if ((x >= 769 || y >= 514) && shot.pixel(x, y) != background)
                    return QStringLiteral("%1, %2").arg(x).arg(y);
        return QString();
    };
    QTRY_VERIFY2(otherThanBackground().isEmpty(), qPrintable(otherThanBackground()));
    QVERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    viewer.kill();
    viewer.waitForFinished(5000);
}

QTEST_MAIN(TestXWindow)
#include "tst_xwindow.moc"
