// Panning the world map: its scroll bars and their keys, dragging with the left button, and the
// wheel and touchpad wherever the pointer is over the window.
#include "windowtest.h"

class TestPanning : public WindowTest {
    Q_OBJECT

private slots:
    void overviewDragSteps();
    void dragReachesVerticalEdgeExactly();
    void diagonalDragAgainstTopEdge();
    void verticalBarWrittenFirst();
    void moveWithoutPressDoesNothing();
    void barKeys_data();
    void barKeys();
    void barsHaveNoContextMenu();
    void dragKeepsThePicture_data();
    void dragKeepsThePicture();
    void wheelMovesTheBars();
    void wheelPartsAndPixels();
    void wheelOverEveryControl_data();
    void wheelOverEveryControl();
};

void TestPanning::overviewDragSteps()
{
    open();
    Form1 &w = *m_f->form;
    w.HScroll1->setValue(5);
    w.VScroll1->setValue(100);
    QCOMPARE(w.Picture1->pos(), QPoint(-5, -100));
    const QPoint start(300, 200);
    press(start);
    QCOMPARE(w.state().Dragging, qint16(-1));
    QCOMPARE(w.Picture1->cursor().shape(), Qt::SizeAllCursor);
    // 20 to the right would carry the pane past its left edge: dropped whole, re-anchored.
    moveTo(start + QPoint(20, 0));
    QCOMPARE(w.Picture1->pos(), QPoint(-5, -100));
    QCOMPARE(w.state().AnchorX, qint16(300 + 20 + 5));
    // 3 back to the left pans at once.
    moveTo(start + QPoint(17, 0));
    QCOMPARE(w.Picture1->pos(), QPoint(-8, -100));
    QCOMPARE(w.HScroll1->value(), 8);
    checkInvariant(w.Picture1, w.HScroll1, w.VScroll1);
    // Exactly to the edge is taken.
    moveTo(start + QPoint(25, 0));
    QCOMPARE(w.Picture1->pos(), QPoint(0, -100));
    QCOMPARE(w.HScroll1->value(), 0);
    // The grabbed map column stays under the pointer: newLeft = window x - AnchorX. Far to
    // the left (the grab follows the pointer out of the window) a step landing on -1057 is
    // taken, one more is dropped.
    moveTo(QPoint(325 - 1057, 200));
    QCOMPARE(w.Picture1->pos().x(), -1057);
    moveTo(QPoint(325 - 1058, 200));
    QCOMPARE(w.Picture1->pos().x(), -1057);
    checkInvariant(w.Picture1, w.HScroll1, w.VScroll1);
    release(QPoint(325 - 1058, 200));
    QCOMPARE(w.state().Dragging, qint16(0));
    QCOMPARE(w.Picture1->cursor().shape(), Qt::ArrowCursor);
}

void TestPanning::dragReachesVerticalEdgeExactly()
{
    open();
    Form1 &w = *m_f->form;
    w.VScroll1->setValue(2110);
    const QPoint start(400, 300);
    press(start);
    moveTo(start - QPoint(0, 9));   // newTop = -2119: taken
    QCOMPARE(w.Picture1->pos().y(), -2119);
    QCOMPARE(w.VScroll1->value(), 2119);
    moveTo(start - QPoint(0, 10));  // newTop = -2120: dropped, though the bar could go there
    QCOMPARE(w.Picture1->pos().y(), -2119);
    w.VScroll1->setValue(2120);     // the bar alone reaches one row further
    QCOMPARE(w.Picture1->pos().y(), -2120);
    release(start - QPoint(0, 10));
}

void TestPanning::diagonalDragAgainstTopEdge()
{
    open();
    Form1 &w = *m_f->form;
    w.HScroll1->setValue(500);
    w.VScroll1->setValue(0);
    const QPoint start(300, 200);
    press(start);
    moveTo(start + QPoint(-30, 40));   // down would pass the top edge; left is fine
    QCOMPARE(w.Picture1->pos(), QPoint(-530, 0));
    QCOMPARE(w.state().AnchorY, qint16(240));
    moveTo(start + QPoint(-40, 30));   // measured from the new anchor: up by 10 now pans
    QCOMPARE(w.Picture1->pos(), QPoint(-540, -10));
    checkInvariant(w.Picture1, w.HScroll1, w.VScroll1);
    release(start + QPoint(-40, 30));
}

void TestPanning::verticalBarWrittenFirst()
{
    open();
    Form1 &w = *m_f->form;
    QStringList writes;
    connect(w.HScroll1, &QScrollBar::valueChanged, this, [&](int v) { writes << QStringLiteral("H%1").arg(v); });
    connect(w.VScroll1, &QScrollBar::valueChanged, this, [&](int v) { writes << QStringLiteral("V%1").arg(v); });
    const int h = w.HScroll1->value(), v = w.VScroll1->value();
    press(QPoint(300, 200));
    moveTo(QPoint(290, 190));
    QCOMPARE(writes, (QStringList{QStringLiteral("V%1").arg(v + 10), QStringLiteral("H%1").arg(h + 10)}));
    release(QPoint(290, 190));
}

void TestPanning::moveWithoutPressDoesNothing()
{
    open();
    Form1 &w = *m_f->form;
    const QPoint before = w.Picture1->pos();
    // A press on the hint box starts nothing; moves then do not pan.
    press(QPoint(700, 488));
    moveTo(QPoint(600, 400));
    release(QPoint(600, 400));
    moveTo(QPoint(500, 300));
    QCOMPARE(w.Picture1->pos(), before);
    QCOMPARE(w.state().Dragging, qint16(0));
    // A middle-button release neither ends a drag nor zooms.
    press(QPoint(300, 200));
    click(QPoint(300, 200), Qt::MiddleButton);
    QCOMPARE(w.state().Dragging, qint16(-1));
    release(QPoint(300, 200));
}

void TestPanning::barKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("change");   // from the middle of the range; 99999: to the end, -99999: to the start
    QTest::newRow("Right") << int(Qt::Key_Right) << 10;
    QTest::newRow("Down") << int(Qt::Key_Down) << 10;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 10;
    QTest::newRow("Left") << int(Qt::Key_Left) << -10;
    QTest::newRow("Up") << int(Qt::Key_Up) << -10;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << -10;
    QTest::newRow("End") << int(Qt::Key_End) << 99999;
    QTest::newRow("Home") << int(Qt::Key_Home) << -99999;
}

void TestPanning::barKeys()
{
    // Both bars of the overview answer the keys alike, through the window's focus.
    QFETCH(int, key);
    QFETCH(int, change);
    open();
    Form1 &w = *m_f->form;
    for (QScrollBar *bar : {w.HScroll1, w.VScroll1}) {
        bar->setValue(500);
        bar->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bar));
        QTest::keyClick(window(), Qt::Key(key));
        const int expected = change == 99999 ? bar->maximum() : change == -99999 ? 0 : 500 + change;
        QCOMPARE(bar->value(), expected);
        checkInvariant(w.Picture1, w.HScroll1, w.VScroll1);
    }
}

void TestPanning::barsHaveNoContextMenu()
{
    open();
    Form1 &w = *m_f->form;
    writeTile(QStringLiteral("20_17"), QSize(1000, 1000));
    bool menuShown = false;
    // A menu would run its own event loop; close it from there, and fail.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            menuShown = true;
            popup->close();
        }
    });
    closer.start(20);
    const auto rightClick = [&](QScrollBar *bar) {
        const QPoint at = bar->geometry().center();
        QTest::mouseClick(window(), Qt::RightButton, {}, at);
        QCoreApplication::processEvents();
        menuShown = menuShown || QApplication::activePopupWidget();
    };
    rightClick(w.HScroll1);
    rightClick(w.VScroll1);
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    rightClick(w.HScroll2);
    rightClick(w.VScroll2);
    QVERIFY(!menuShown);
    // The click on a bar neither returned nor moved anything.
    QVERIFY(w.Picture2->isVisible());
    QCOMPARE(QPoint(w.HScroll2->value(), w.VScroll2->value()), QPoint(0, 0));
}

void TestPanning::dragKeepsThePicture_data()
{
    QTest::addColumn<bool>("tile");
    QTest::newRow("map") << false;
    QTest::newRow("tile") << true;
}

void TestPanning::dragKeepsThePicture()
{
    // A drag moves the pane: the picture is kept as it is through every step and repaint,
    // never copied or drawn again.
    QFETCH(bool, tile);
    open();
    Form1 &w = *m_f->form;
    PicturePane *pane = w.Picture1;
    if (tile) {
        writeTile(QStringLiteral("20_17"), QSize(2048, 2048));
        click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
        QTRY_VERIFY(w.Picture2->isVisible());
        w.HScroll2->setValue(600);
        w.VScroll2->setValue(600);
        pane = w.Picture2;
    }
    QCoreApplication::processEvents();
    const qint64 key = pane->image().cacheKey();
    const uchar *bits = pane->image().constBits();
    const QPoint from = pane->pos();
    press(QPoint(400, 300));
    for (int step = 1; step <= 20; ++step) {
        moveTo(step % 2 ? QPoint(407, 303) : QPoint(393, 297));
        pane->repaint();
    }
    QCOMPARE(pane->pos(), from - QPoint(7, 3));
    release(QPoint(393, 297));
    QCOMPARE(pane->image().cacheKey(), key);
    QCOMPARE(pane->image().constBits(), bits);
}

void TestPanning::wheelMovesTheBars()
{
    open();
    Form1 &w = *m_f->form;
    const int h = w.HScroll1->value(), v = w.VScroll1->value();
    const QPoint at(300, 200);
    QWheelEvent down(at, w.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.Picture1, &down);
    QCOMPARE(w.VScroll1->value(), v + 30);
    QWheelEvent shifted(at, w.mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::ShiftModifier,
                        Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.Picture1, &shifted);
    QCOMPARE(w.HScroll1->value(), h - 60);
    checkInvariant(w.Picture1, w.HScroll1, w.VScroll1);
}

void TestPanning::wheelPartsAndPixels()
{
    open();
    Form1 &w = *m_f->form;
    const QPoint at(300, 200);
    const auto turn = [&](QPoint pixels, QPoint angle) {
        QWheelEvent event(at, w.mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.Picture1, &event);
    };
    // A fine wheel: 40 + 40 + 40 is one notch, three arrow steps.
    int v = w.VScroll1->value();
    for (int i = 0; i < 3; ++i)
        turn({}, {0, -40});
    QCOMPARE(w.VScroll1->value(), v + 30);
    // Less than an arrow step adds up.
    v = w.VScroll1->value();
    turn({}, {0, -20});
    QCOMPARE(w.VScroll1->value(), v);
    turn({}, {0, -20});
    QCOMPARE(w.VScroll1->value(), v + 10);
    // A touchpad's pixels pan by pixels, both ways at once, through the bars.
    v = w.VScroll1->value();
    const int h = w.HScroll1->value();
    turn({-15, -37}, {-18, -44});
    QCOMPARE(w.VScroll1->value(), v + 37);
    QCOMPARE(w.HScroll1->value(), h + 15);
    checkInvariant(w.Picture1, w.HScroll1, w.VScroll1);
}

void TestPanning::wheelOverEveryControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("tile");
    for (const char *control : {"VScroll", "HScroll", "Text1", "Text2", "Frame1"}) {
        QTest::newRow(QByteArray(control).append(" on the map").constData()) << control << false;
        QTest::newRow(QByteArray(control).append(" on a tile").constData()) << control << true;
    }
    // Over the window itself, where no control is: beside a tile narrower than the view, and
    // the column between the visible area and the vertical bar.
    QTest::newRow("background beside a narrow tile") << "background" << true;
    QTest::newRow("column 751 on the map") << "column 751" << false;
    QTest::newRow("column 751 on a tile") << "column 751" << true;
}

void TestPanning::wheelOverEveryControl()
{
    // A notch is three arrow steps of the shown pane, and Shift turns it sideways, wherever
    // the pointer is: a bar's own step would be one.
    QFETCH(QString, control);
    QFETCH(bool, tile);
    open("T\r\nsin,10000,-20000\r\nComentario,un comentario\r\n");
    Form1 &w = *m_f->form;
    const bool narrow = control == u"background";
    if (tile) {
        writeTile(QStringLiteral("20_17"), QSize(narrow ? 600 : 1500, 1500));
        click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
        QVERIFY(w.Picture2->isVisible());
        w.HScroll2->setValue(300);
        w.VScroll2->setValue(300);
    }
    QScrollBar *h = tile ? w.HScroll2 : w.HScroll1;
    QScrollBar *v = tile ? w.VScroll2 : w.VScroll1;
    QWidget *target = nullptr;
    QPoint at(2, 2);
    if (control == u"background" || control == u"column 751") {
        // The control the window system's pointer finds there, as Qt routes the wheel.
        at = QPoint(narrow ? 700 : 751, 200);
        target = w.childAt(at);
        if (!target)
            target = &w;
        at = target->mapFrom(&w, at);
    } else {
        target = control == u"VScroll" ? static_cast<QWidget *>(v)
            : control == u"HScroll"     ? static_cast<QWidget *>(h)
            : control == u"Text1"       ? w.Text1->viewport()
            : control == u"Text2"       ? static_cast<QWidget *>(w.Text2)
                                        : static_cast<QWidget *>(w.Frame1);
    }
    const auto turn = [&](int angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    const int hValue = h->value(), vValue = v->value();
    turn(-120, Qt::NoModifier);
    QCOMPARE(v->value(), vValue + 30);
    QCOMPARE(h->value(), hValue);
    turn(120, Qt::ShiftModifier);
    // A tile narrower than the view has nowhere to go sideways.
    QCOMPARE(h->value(), narrow ? 0 : hValue - 30);
    QCOMPARE(v->value(), vValue + 30);
    checkInvariant(tile ? w.Picture2 : w.Picture1, h, v);
    // The comment stays where it is.
    QCOMPARE(w.Text1->verticalScrollBar()->value(), 0);
}

QTEST_MAIN(TestPanning)
#include "tst_panning.moc"
