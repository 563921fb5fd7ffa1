// Copying a spawn: Ctrl+C copies the view or the comment's selected text, Ctrl+Shift+C the
// world position, and the tooltip names the position and the region under the pointer.
#include "windowtest.h"

class TestCopying : public WindowTest {
    Q_OBJECT

private slots:
    void pointerTooltip();
    void copyViewAndPosition();
    void copyCommentText();
};

void TestCopying::pointerTooltip()
{
    open();
    Form1 &w = *m_f->form;
    // Map pixel (1159, 809) is near world (100000, -100000), in region 23_14.
    w.HScroll1->setValue(900);
    w.VScroll1->setValue(600);
    QCOMPARE(pointerText(w, w.Picture1, QPoint(1159, 809)), QStringLiteral("X 99919, Y -100008 \u00b7 region 23_14"));
    writeTile(QStringLiteral("20_17"), QSize(512, 512));
    w.HScroll1->setValue(500);
    w.VScroll1->setValue(1100);
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QCOMPARE(pointerText(w, w.Picture2, QPoint(157, 201)), QStringLiteral("X 10005, Y -19978 \u00b7 region 20_17"));
}

void TestCopying::copyViewAndPosition()
{
    open();
    Form1 &w = *m_f->form;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The view as the pane paints it at 100%: all that the bars leave free, columns 0 to 751
    // and rows 0 to 495 of the window.
    w.HScroll1->setValue(500);
    w.VScroll1->setValue(1100);
    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->image().size(), QSize(752, 496));
    QCOMPARE(QRect(QPoint(0, 0), clipboard->image().size()),
             QRect(QPoint(0, 0), QPoint(w.VScroll1->geometry().left() - 1, w.HScroll1->geometry().top() - 1)));
    const QImage expected = w.Picture1->grab(QRect(500, 1100, 752, 496)).toImage();
    QCOMPARE(clipboard->image().convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    // The marker at map pixel (708, 1208) is in it.
    QCOMPARE(clipboard->image().pixel(708 - 500 - 3, 1208 - 1100), qRgb(0, 255, 0));

    // The world position under the pointer; over no pane, the one at the centre of the view.
    const auto pointer = [&](QPoint windowPixel) {
        QCursor::setPos(w.mapToGlobal(windowPixel));
        QTRY_COMPARE(w.mapFromGlobal(QCursor::pos()), windowPixel);
    };
    w.HScroll1->setValue(900);
    w.VScroll1->setValue(600);
    pointer(onWindow(w.Picture1, QPoint(1159, 809)));
    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("99919, -100008"));

    // On a tile smaller than the view: the tile alone.
    writeTile(QStringLiteral("20_17"), QSize(512, 400));
    w.HScroll1->setValue(500);
    w.VScroll1->setValue(1100);
    click(onWindow(w.Picture1, QPoint(800, 1300)), Qt::RightButton);
    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->image().size(), QSize(512, 400));
    QCOMPARE(clipboard->image().convertToFormat(QImage::Format_RGB32),
             w.Picture2->grab(QRect(0, 0, 512, 400)).toImage().convertToFormat(QImage::Format_RGB32));
    pointer(onWindow(w.Picture2, QPoint(157, 201)));
    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("10005, -16377"));
}

void TestCopying::copyCommentText()
{
    // Text selected in the comment box is what Ctrl+C copies there.
    open("T\r\nsin,10000,-20000\r\nComentario,cerca del rio\r\n");
    Form1 &w = *m_f->form;
    // Selected with the mouse, from before the first letter to past the last.
    QGuiApplication::clipboard()->clear();
    const QPoint start = w.Text1->mapTo(&w, QPoint(3, 9));
    press(start);
    for (int step = 1; step <= 5; ++step)
        moveTo(start + QPoint(25 * step, 0));
    release(start + QPoint(125, 0));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.Text1));
    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("cerca del rio"));
    QVERIFY(QGuiApplication::clipboard()->image().isNull());
}

QTEST_MAIN(TestCopying)
#include "tst_copying.moc"
