// The drag rules on the window state alone: where a step leaves the pane, the anchors and the
// bars' values, at the edges and past them.
#include "view/dragrules.h"
#include "spawn/spawnerror.h"

#include <QTest>

// Runs the drag rules on a bare WindowState, with no window shown.
class TestDragRules : public QObject {
    Q_OBJECT

private slots:
    void start_data();
    void start();
    void step_data();
    void step();
};

void TestDragRules::start_data()
{
    QTest::addColumn<QPointF>("pointer");
    // A null QPoint marks a row where the anchor overflows and a SpawnError is expected, so no row
    // can expect the anchor (0, 0).
    QTest::addColumn<QPoint>("anchor");   // unset: the anchor overflows
    QTest::newRow("whole pixels") << QPointF(300, 200) << QPoint(300, 200);
    // Half to even: 2.5 becomes 2 and 3.5 becomes 4.
    QTest::newRow("halves to even") << QPointF(2.5, 3.5) << QPoint(2, 4);
    // 40000 is above qint16's 32767, so startDrag throws.
    QTest::newRow("outside 16 bits") << QPointF(40000, 0) << QPoint();
}

void TestDragRules::start()
{
    QFETCH(QPointF, pointer);
    QFETCH(QPoint, anchor);
    WindowState state;
    try {
        startDrag(state, float(pointer.x()), float(pointer.y()));
        // Reaching here on an overflow row means the expected throw never came.
        QVERIFY(!anchor.isNull());
    } catch (const SpawnError &error) {
        QVERIFY2(anchor.isNull(), qPrintable(error.report()));
        QVERIFY2(error.report().startsWith(QStringLiteral("Overflow: gives a drag anchor 40000, outside -32768..32767")), qPrintable(error.report()));
        return;
    }
    // startDrag sets Dragging to -1 and endDrag sets it back to 0.
    QCOMPARE(state.Dragging, qint16(-1));
    QCOMPARE(QPoint(state.AnchorX, state.AnchorY), anchor);
    endDrag(state);
    QCOMPARE(state.Dragging, qint16(0));
}

void TestDragRules::step_data()
{
    QTest::addColumn<QPointF>("pane");      // left, top before the step
    // How far the pane may be scrolled on each axis; the map rows use 1808 - 751 = 1057 and 2616 -
    // 497 = 2119.
    QTest::addColumn<QPointF>("bounds");
    QTest::addColumn<QPoint>("anchor");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<QPointF>("paneAfter");
    QTest::addColumn<QPoint>("anchorAfter");
    QTest::addColumn<QPoint>("values");     // horizontal, vertical

    // The map: 1808 by 2616 less the 751 by 497 visible area.
    const QPointF map(1057, 2119);
    // The pointer moves by (-10, -5) from the anchor, the pane moves the same way, and the bars
    // hold the negated pane position.
    QTest::newRow("within bounds") << QPointF(-100, -200) << map << QPoint(300, 200) << QPointF(290, 195)
                                   << QPointF(-110, -205) << QPoint(300, 200) << QPoint(110, 205);
    // -5 + 20 = 15 is past 0, so the horizontal step is dropped and AnchorX becomes 320; -100 - 10
    // = -110 is in range.
    QTest::newRow("past the left edge: dropped, re-anchored; the other axis moves")
        << QPointF(-5, -100) << map << QPoint(300, 200) << QPointF(320, 190)
        << QPointF(-5, -110) << QPoint(320, 200) << QPoint(5, 110);
    // -1050 - 7 = -1057 lands exactly on the bound and is kept.
    QTest::newRow("onto the far edge") << QPointF(-1050, -2110) << map << QPoint(300, 200) << QPointF(293, 191)
                                       << QPointF(-1057, -2119) << QPoint(300, 200) << QPoint(1057, 2119);
    // -1050 - 8 = -1058 is past -1057 and -2110 - 10 = -2120 past -2119, so both axes are dropped
    // and re-anchored.
    QTest::newRow("one past the far edge") << QPointF(-1050, -2110) << map << QPoint(300, 200) << QPointF(292, 190)
                                           << QPointF(-1050, -2110) << QPoint(292, 190) << QPoint(1050, 2110);
    QTest::newRow("onto the near edge") << QPointF(-10, -10) << map << QPoint(300, 200) << QPointF(310, 210)
                                        << QPointF(0, 0) << QPoint(300, 200) << QPoint(0, 0);
    // A tile narrower and lower than the visible area: every step re-anchors.
    QTest::newRow("tile smaller than the view") << QPointF(0, 0) << QPointF(600 - 751, 400 - 497) << QPoint(5, 5)
                                                << QPointF(3, 9) << QPointF(0, 0) << QPoint(3, 9) << QPoint(0, 0);
    // Exactly as wide as the view: only staying put is in range.
    QTest::newRow("tile as wide as the view") << QPointF(0, -50) << QPointF(0, 503) << QPoint(5, 5) << QPointF(5, 4)
                                              << QPointF(0, -51) << QPoint(5, 5) << QPoint(0, 51);
    // The pane takes -100.5 and -9.5; the bars round 100.5 to 100 and 9.5 to 10, both even.
    QTest::newRow("part pixels: the pane keeps them, the bars round half to even")
        << QPointF(-100, -10) << map << QPoint(300, 200) << QPointF(299.5, 200.5)
        << QPointF(-100.5, -9.5) << QPoint(300, 200) << QPoint(100, 10);
    // The step is dropped, and 320.5 and 202.5 round to 320 and 202.
    QTest::newRow("re-anchored half to even") << QPointF(0, 0) << map << QPoint(300, 200) << QPointF(320.5, 202.5)
                                              << QPointF(0, 0) << QPoint(320, 202) << QPoint(0, 0);
    // The dropped step re-anchors at 40000, which overflows qint16.
    QTest::newRow("anchor outside 16 bits") << QPointF(0, 0) << map << QPoint(300, 200) << QPointF(40000, 200)
                                            << QPointF() << QPoint() << QPoint();
}

void TestDragRules::step()
{
    QFETCH(QPointF, pane);
    QFETCH(QPointF, bounds);
    QFETCH(QPoint, anchor);
    QFETCH(QPointF, pointer);
    QFETCH(QPointF, paneAfter);
    QFETCH(QPoint, anchorAfter);
    QFETCH(QPoint, values);
    WindowState state;
    // The state as in the middle of a drag.
    state.Dragging = -1;
    state.AnchorX = qint16(anchor.x());
    state.AnchorY = qint16(anchor.y());
    // Declared outside the try so its fields can be read after it.
    DragStep step;
    try {
        step = dragStep(state, float(pane.x()), float(pane.y()), float(bounds.x()), float(bounds.y()),
                        float(pointer.x()), float(pointer.y()));
        QVERIFY(!anchorAfter.isNull());
    } catch (const SpawnError &error) {
        QVERIFY2(anchorAfter.isNull(), qPrintable(error.report()));
        QVERIFY2(error.report().startsWith(QStringLiteral("Overflow: gives a drag anchor 40000, outside -32768..32767")), qPrintable(error.report()));
        return;
    }
    QCOMPARE(QPointF(step.left, step.top), paneAfter);
    QCOMPARE(QPoint(state.AnchorX, state.AnchorY), anchorAfter);
    QCOMPARE(QPoint(step.hValue, step.vValue), values);
    // A step leaves the drag on; only endDrag ends it.
    QCOMPARE(state.Dragging, qint16(-1));
}

QTEST_GUILESS_MAIN(TestDragRules)
#include "tst_dragrules.moc"
