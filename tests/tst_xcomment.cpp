// The comment box in a real X window: the menu key, the caret, dragging over the comment, the keys
// let go, a press in a selection, the wheel over a long comment.
#include "xviewertest.h"

class TestXComment : public XViewerTest {
    Q_OBJECT

private slots:
    void menuKeyFromCommentBox();
    void commentCaretBlinks();
    void commentDragKeepsItsLine_data();
    void commentDragKeepsItsLine();
    void commentLetsGoOfTheKeys();
    void commentPressInSelection();
    void wheelOverLongComment();
};

void TestXComment::menuKeyFromCommentBox()
{
    // In the comment box the menu key, Shift+F10 and a right-click open the box's own menu, a
    // window of its own: Select All and Copy there put the comment on the clipboard, and
    // Escape closes it without opening the region tile. With the focus elsewhere the menu key
    // still opens the tile at the view's centre.
    QTemporaryDir folder;
    QProcess viewer;
    QPoint origin;
    const QString window = startViewer(folder, viewer, "Menu test\r\nTotal,1\r\nsin,10000,-20000\r\nComentario,texto\r\n",
                                       QStringLiteral("^Menu test"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    pointerAt(origin + QPoint(384, 256));
    xdotool({"windowfocus", "--sync", window});
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    // The viewer's windows on the screen but its own: its menus.
    const auto menus = [&] {
        QStringList shown = xdotool({"search", "--onlyvisible", "--pid", QString::number(viewer.processId())})
                                .split(u'\n', Qt::SkipEmptyParts);
        shown.removeAll(window);
        return shown.size();
    };
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The third Tab from the start is the comment box.
    for (int i = 0; i < 3; ++i)
        xdotool({"key", "Tab"});
    xdotool({"key", "Menu"});
    QTRY_COMPARE(menus(), 1);
    // Copy is off without a selection: Up goes to Select All.
    xdotool({"key", "Up", "Return"});
    QTRY_COMPARE(menus(), 0);
    xdotool({"key", "shift+F10"});
    QTRY_COMPARE(menus(), 1);
    xdotool({"key", "c"});
    QTRY_COMPARE(menus(), 0);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("texto"));

    pointerAt(origin + QPoint(8 + 20, 8 + 9));
    xdotool({"click", "3"});
    QTRY_COMPARE(menus(), 1);
    xdotool({"key", "Escape"});
    QTRY_COMPARE(menus(), 0);
    xdotool({"key", "Menu"});
    QTRY_COMPARE(menus(), 1);
    xdotool({"key", "Escape"});
    QTRY_COMPARE(menus(), 0);
    // The last Escape opened no tile: keys after it still reach the box, and the map is as it was.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    xdotool({"key", "ctrl+a", "ctrl+c"});
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("texto"));
    QVERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    QVERIFY(!isRedAt(origin + QPoint(313 - 3, 401)));

    // Tab leaves the box; the menu key zooms into the region under the pointer.
    xdotool({"key", "Tab"});
    pointerAt(origin + QPoint(384, 256));
    xdotool({"key", "Menu"});
    QTRY_VERIFY(isRedAt(origin + QPoint(313 - 3, 401)));
    QCOMPARE(menus(), 0);
    viewer.kill();
    viewer.waitForFinished(5000);
}

void TestXComment::commentCaretBlinks()
{
    // Given the focus by the keyboard in a real window, the comment box shows its caret and
    // hides it by turns at the platform's rate (a second a cycle here); with the focus gone it
    // shows none.
    QTemporaryDir folder;
    QProcess viewer;
    QPoint origin;
    const QString window = startViewer(folder, viewer, "Blink test\r\nTotal,1\r\nsin,10000,-20000\r\nComentario,texto\r\n",
                                       QStringLiteral("^Blink test"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    xdotool({"windowfocus", "--sync", window});
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    // Inside the frame of the box, 49 by 19 at (8, 8).
    const QRect box(origin + QPoint(9, 9), QSize(47, 17));
    const QImage plain = xscreen::grab(box);
    const auto caretShown = [&] { return xscreen::grab(box) != plain; };
    // The viewer's timers run late on a busy machine, never early (but for the 5% of Qt's
    // coarse timers): the clock, started before the focus came, is read against that alone.
    QElapsedTimer sinceFocus;
    sinceFocus.start();
    // The third Tab from the start is the comment box.
    for (int i = 0; i < 3; ++i)
        xdotool({"key", "Tab"});
    // Shown, hidden, shown, hidden, shown: each turn half a second at the soonest.
    for (int turn = 0; turn <= 4; ++turn) {
        QTRY_COMPARE(caretShown(), turn % 2 == 0);
        const qint64 elapsed = sinceFocus.elapsed();
        QVERIFY2(elapsed >= turn * 500 * 9 / 10, qPrintable(QStringLiteral("turn %1 after %2 ms").arg(turn).arg(elapsed)));
    }
    // With the focus gone the box shows as before for longer than a turn of the caret, until
    // the wheel, turned after that, has moved the map: the viewer has caught up meanwhile.
    xdotool({"key", "Tab"});
    QTRY_VERIFY(!caretShown());
    QElapsedTimer away;
    away.start();
    while (away.elapsed() < 1200)
        QVERIFY2(!caretShown(), qPrintable(QStringLiteral("a caret after %1 ms without the focus").arg(away.elapsed())));
    pointerAt(origin + QPoint(384, 256));
    xdotool({"click", "5"});
    while (!isRedAt(origin + QPoint(384 - 3, 256 - 30)))
        QVERIFY2(!caretShown() && away.elapsed() < 20000, "a caret without the focus, or the wheel not applied");
    QVERIFY(!caretShown());
    viewer.kill();
    viewer.waitForFinished(5000);
}

void TestXComment::commentDragKeepsItsLine_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("100%") << 1.0;
    QTest::newRow("125%") << 1.25;
}

void TestXComment::commentDragKeepsItsLine()
{
    // A one-line comment, selected by a drag with the real pointer held below the box while it
    // would scroll: once the selection and the caret are gone, the box shows what it showed,
    // at 100% and on a scaled screen.
    QFETCH(double, scale);
    QTemporaryDir folder;
    QProcess viewer;
    QPoint origin;
    const QString window = startScaledViewer(scale, folder, viewer,
                                             "Drag test\r\nTotal,1\r\nsin,10000,-20000\r\n"
                                             "Comentario,Aparece de noche junto al rio grande del norte\r\n",
                                             QStringLiteral("^Drag test"), &origin);
    QVERIFY(!window.isEmpty());
    // Window pixels to screen pixels.
    const auto at = [&](int x, int y) { return origin + QPoint(qRound(x * scale), qRound(y * scale)); };
    // The box, 377 by 19 at (8, 8), less a screen pixel all round.
    const QRect box(at(8, 8) + QPoint(1, 1), at(8 + 377, 8 + 19) - QPoint(2, 2));
    const auto shownBox = [&] {
        return QGuiApplication::primaryScreen()->grabWindow(0, box.x(), box.y(), box.width(), box.height()).toImage();
    };
    xdotool({"windowfocus", "--sync", window});
    QTRY_VERIFY(isRedAt(at(384 - 3, 256)));
    const QImage before = shownBox();
    pointerAt(at(8 + 14, 8 + 16));
    xdotool({"mousedown", "1"});
    pointerAt(at(8 + 300, 8 + 80));
    // Held there until the viewer has turned the caret at the selection's end there and back,
    // a second of its own time, in which the drag would have scrolled the box. The selection
    // shows where more columns differ than a caret's.
    const auto columnsDiffering = [](const QImage &one, const QImage &other) {
        int columns = 0;
        for (int x = 0; x < one.width(); ++x) {
            bool differs = false;
            for (int y = 0; y < one.height() && !differs; ++y)
                differs = one.pixel(x, y) != other.pixel(x, y);
            columns += differs;
        }
        return columns;
    };
    QImage selected;
    QTRY_VERIFY(columnsDiffering(selected = shownBox(), before) > 4);
    QTRY_VERIFY(shownBox() != selected);
    QTRY_VERIFY(shownBox() == selected);
    xdotool({"mouseup", "1"});
    // A click in the box ends the selection; Tab takes the focus, and the caret, away.
    pointerAt(at(8 + 14, 8 + 10));
    xdotool({"click", "1"});
    xdotool({"key", "Tab"});
    const auto differing = [&] {
        const QImage after = shownBox();
        int count = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                count += before.pixel(x, y) != after.pixel(x, y);
        return count;
    };
    QTRY_VERIFY2(differing() == 0, qPrintable(QStringLiteral("%1 pixels of the box differ").arg(differing())));
    viewer.kill();
    viewer.waitForFinished(5000);
}

void TestXComment::commentLetsGoOfTheKeys()
{
    // With "de noche" selected in the comment by the real pointer, a click on the map gives the
    // keys back to the map's bar: Right five times moves the map 50 pixels, the box shows
    // neither the selection nor a caret, and Ctrl+C copies the view.
    QTemporaryDir folder;
    QProcess viewer;
    QPoint origin;
    QVERIFY(startCommentViewer(folder, viewer, "Keys test", &origin));
    const QImage plain = shortCommentBox(origin);
    dragOverComment(origin, 8, 16, 2);
    QTRY_COMPARE(changedCharacters(shortCommentBox(origin), plain), QStringLiteral("........xxxxxxxx............."));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    pointerAt(origin + QPoint(400, 300));
    xdotool({"click", "1"});
    for (int i = 0; i < 5; ++i)
        xdotool({"key", "Right"});
    QTRY_VERIFY(isRedAt(origin + QPoint(334 - 3, 256)));
    QVERIFY(!isRedAt(origin + QPoint(384 - 3, 256)));
    QTRY_VERIFY(shortCommentBox(origin) == plain);
    xdotool({"key", "ctrl+c"});
    QTRY_COMPARE(QGuiApplication::clipboard()->image().size(), QSize(752, 496));
    viewer.kill();
    viewer.waitForFinished(5000);
}

void TestXComment::commentPressInSelection()
{
    // A press inside the comment's selection, and a drag, select anew from the press: with the
    // real pointer the window system's drag and drop never starts.
    QTemporaryDir folder;
    QProcess viewer;
    QPoint origin;
    QVERIFY(startCommentViewer(folder, viewer, "Press test", &origin));
    const QImage plain = shortCommentBox(origin);
    dragOverComment(origin, 8, 16, 2);
    QTRY_COMPARE(changedCharacters(shortCommentBox(origin), plain), QStringLiteral("........xxxxxxxx............."));
    dragOverComment(origin, 11, 14, 1);
    QTRY_COMPARE(changedCharacters(shortCommentBox(origin), plain), QStringLiteral("...........xxx..............."));
    viewer.kill();
    viewer.waitForFinished(5000);
}

void TestXComment::wheelOverLongComment()
{
    // The real wheel over a comment of 22 lines in its three-line box scrolls the comment by
    // the platform's three lines a notch, no further up than its first line, and the map stays.
    QTemporaryDir folder;
    QProcess viewer;
    QPoint origin;
    // Line k holds 4(k + 1) x's, so how far its ink reaches tells which line it is.
    QByteArray comment;
    for (int k = 0; k < 22; ++k)
        comment += QByteArray(4 * (k + 1), 'x') + QByteArray(k < 21 ? 91 - 4 * (k + 1) : 0, ' ');
    const QString window = startViewer(folder, viewer, "Wheel test\r\nTotal,1\r\nsin,10000,-20000\r\nComentario," + comment + "\r\n",
                                       QStringLiteral("^Wheel test"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    xdotool({"windowfocus", "--sync", window});
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    // The line on the box's first: from the last red column of its rows.
    const auto firstLine = [&] {
        const QImage rows = QGuiApplication::primaryScreen()->grabWindow(0, origin.x() + 8, origin.y() + 9, 737, 16).toImage();
        int right = -1;
        for (int y = 0; y < rows.height(); ++y)
            for (int x = 0; x < rows.width(); ++x)
                if (qRed(rows.pixel(x, y)) > 200 && qGreen(rows.pixel(x, y)) < 90)
                    right = qMax(right, x);
        return qRound(((right - 3) / 8.0 + 1) / 4) - 1;
    };
    QCOMPARE(firstLine(), 0);
    pointerAt(origin + QPoint(8 + 300, 8 + 25));
    xdotool({"click", "5"});
    QTRY_COMPARE(firstLine(), 3);
    xdotool({"click", "4"});
    QTRY_COMPARE(firstLine(), 0);
    // Up again at the first line, then down: once the comment shows the down, the up before
    // it was taken too, and neither moved the map.
    xdotool({"click", "4"});
    xdotool({"click", "5"});
    QTRY_COMPARE(firstLine(), 3);
    QVERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    viewer.kill();
    viewer.waitForFinished(5000);
}

QTEST_MAIN(TestXComment)
#include "tst_xcomment.moc"
