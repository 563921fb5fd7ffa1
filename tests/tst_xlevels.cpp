// Zoom levels in a real X window: Ctrl with the real wheel and the keys, at 100% and on scaled
// screens, the marker as crisp and as large at every level.
#include "xviewertest.h"

class TestXLevels : public XViewerTest {
    Q_OBJECT

private slots:
    void wheelAndKeysOutAndBack_data();
    void wheelAndKeysOutAndBack();
};

void TestXLevels::wheelAndKeysOutAndBack_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("100%") << 1.0;
    QTest::newRow("125%") << 1.25;
    QTest::newRow("200%") << 2.0;
}

void TestXLevels::wheelAndKeysOutAndBack()
{
    // Ctrl and the real wheel step out to the whole map about the pointer, and back in to the
    // very view the window started with; Ctrl+minus and Ctrl+0 likewise. At every level the
    // marker is drawn in pure colours, in as many screen pixels as at 100%.
    QFETCH(double, scale);
    QTemporaryDir folder;
    QProcess viewer;
    QPoint origin;
    const QString window = startScaledViewer(scale, folder, viewer, "Levels test\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                             QStringLiteral("^Levels test"), &origin);
    QVERIFY(!window.isEmpty());
    const auto at = [&](int x, int y) { return origin + QPoint(qRound(x * scale), qRound(y * scale)); };
    // The map's shown area less the hint box's rows, in screen pixels.
    const QRect area(at(0, 0), at(752, 470) - QPoint(1, 1));
    const auto shownMap = [&] { return xscreen::grab(area); };
    const auto redPixels = [](const QImage &view) {
        int count = 0;
        for (int y = 0; y < view.height(); ++y)
            for (int x = 0; x < view.width(); ++x)
                count += xscreen::isRed(view.pixel(x, y));
        return count;
    };
    xdotool({"windowfocus", "--sync", window});
    QTRY_VERIFY(isRedAt(at(384 - 3, 256)));
    const QImage start = shownMap();
    const int marker = redPixels(start);
    QVERIFY(marker > 0);
    // Beside the whole map, which is 342 pixels wide, the window's own background.
    const QRgb background = pixelAt(at(760, 505));
    const auto wholeShows = [&] { return pixelAt(at(600, 300)) == background; };
    QVERIFY(!wholeShows());

    pointerAt(at(300, 200));
    for (int notch = 0; notch < 3; ++notch) {
        const QImage before = shownMap();
        xdotool({"keydown", "ctrl", "click", "5", "keyup", "ctrl"});
        QTRY_VERIFY(shownMap() != before);
        QCOMPARE(redPixels(shownMap()), marker);
    }
    QTRY_VERIFY(wholeShows());
    // No further out than the whole map.
    xdotool({"keydown", "ctrl", "click", "5", "keyup", "ctrl"});
    for (int notch = 0; notch < 3; ++notch) {
        const QImage before = shownMap();
        xdotool({"keydown", "ctrl", "click", "4", "keyup", "ctrl"});
        QTRY_VERIFY(shownMap() != before);
    }
    QTRY_COMPARE(shownMap(), start);

    xdotool({"key", "ctrl+minus"});
    QTRY_VERIFY(shownMap() != start);
    QCOMPARE(redPixels(shownMap()), marker);
    xdotool({"key", "ctrl+minus"});
    xdotool({"key", "ctrl+0"});
    QTRY_COMPARE(shownMap(), start);
    // The keypad's keys, and Ctrl+plus as typed with Shift.
    xdotool({"key", "ctrl+KP_Subtract"});
    QTRY_VERIFY(shownMap() != start);
    xdotool({"key", "ctrl+plus"});
    QTRY_COMPARE(shownMap(), start);
    xdotool({"key", "ctrl+minus"});
    QTRY_VERIFY(shownMap() != start);
    xdotool({"key", "ctrl+KP_Add"});
    QTRY_COMPARE(shownMap(), start);
    viewer.kill();
    viewer.waitForFinished();
}

QTEST_MAIN(TestXLevels)
#include "tst_xlevels.moc"
