// The comment box as the user sees it in the window: its font and size, whole lines however it
// scrolls, the caret's blinking, its menu, the selection, the keys it takes and gives back, the
// wheel. CTest runs the scrolling and the caret on scaled screens too.
#include "app/commentbox.h"
#include "app/picturepane.h"
#include "app/copying.h"
#include "formfixture.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <functional>

class TestCommentBox : public QObject {
    Q_OBJECT

private slots:
    void commentFont();
    void comment_data();
    void comment();
    void commentLineInsideFrame();
    void commentScrollsByLinesAndSelects();
    void commentLineFeedAndTab_data();
    void commentLineFeedAndTab();
    void commentShowsWholeLines_data();
    void commentShowsWholeLines();
    void commentCaretBlinks_data();
    void commentCaretBlinks();
    void commentMenu_data();
    void commentMenu();
    void commentLetsGoOfTheKeys_data();
    void commentLetsGoOfTheKeys();
    void commentWheel_data();
    void commentWheel();
    void commentPressInSelection();
};

void TestCommentBox::commentFont()
{
    FormFixture f;
    f.form = std::make_unique<Form1>(QStringList{}, QString(), f.reporter);
    const QFont font = f.form->Text1->font();
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(QFontMetrics(font).horizontalAdvance(QString(80, u'M')), 640);
}

void TestCommentBox::comment_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("lines");
    QTest::newRow("0") << 0 << QSize(9, 19) << 1;
    QTest::newRow("91") << 91 << QSize(737, 19) << 1;
    QTest::newRow("92") << 92 << QSize(737, 35) << 2;
    QTest::newRow("183") << 183 << QSize(737, 35) << 3;
    QTest::newRow("184") << 184 << QSize(737, 51) << 3;
}

void TestCommentBox::comment()
{
    QFETCH(int, length);
    QFETCH(QSize, size);
    QFETCH(int, lines);
    FormFixture f;
    QCOMPARE(f.load("T\r\nComentario," + QByteArray(length, 'x')), 0);
    Form1 &w = *f.form;
    QVERIFY(w.Text1->isVisibleTo(&w));
    QCOMPARE(w.Text1->size(), size);
    QCOMPARE(w.Text1->pos(), QPoint(8, 8));
    QCOMPARE(w.Text1->toPlainText(), QString(length, u'x'));
    // Laid out in the real box: 91 characters fit on one line, 92 do not.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QTextBlock block = w.Text1->document()->firstBlock();
    QTRY_VERIFY(block.layout()->lineCount() > 0);
    if (length > 0)
        QCOMPARE(block.layout()->lineCount(), lines);
}

// Rows of `picture` that hold the comment's red ink.
static QList<int> inkRows(const QImage &picture)
{
    QList<int> rows;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() - c.green() > 60 && c.red() - c.blue() > 60) {
                rows << y;
                break;
            }
        }
    return rows;
}

void TestCommentBox::commentLineInsideFrame()
{
    // One line with descenders in the 19-pixel box: a clear row between the lowest ink and
    // the frame, and the descenders drawn whole.
    FormFixture f;
    QCOMPARE(f.load("T\r\nComentario,gjpqy Ag"), 0);
    Form1 &w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage box = w.Text1->grab().toImage();
    QCOMPARE(box.height(), 19);
    const QList<int> rows = inkRows(box);
    QVERIFY(!rows.isEmpty());
    QVERIFY2(rows.first() >= 2 && rows.last() <= box.height() - 3, qPrintable(QString::number(rows.last())));

    QImage reference(200, 40, QImage::Format_RGB32);
    reference.fill(Qt::white);
    {
        QPainter painter(&reference);
        painter.setFont(w.Text1->font());
        painter.setPen(QColor(255, 0, 0));
        painter.drawText(QPoint(4, 20), QStringLiteral("gjpqy Ag"));
    }
    QCOMPARE(rows.size(), inkRows(reference).size());
}

// The ink of each line of a picture of lines: the first and last row of every band of rows
// with ink, and how far right its ink reaches.
struct InkLine {
    int top, bottom, right;
    bool operator==(const InkLine &) const = default;
};

static QList<InkLine> inkLines(const QImage &picture)
{
    QList<InkLine> lines;
    for (int y : inkRows(picture)) {
        int right = -1;
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() - c.green() > 60 && c.red() - c.blue() > 60)
                right = x;
        }
        if (!lines.isEmpty() && lines.last().bottom == y - 1) {
            lines.last().bottom = y;
            lines.last().right = qMax(lines.last().right, right);
        } else {
            lines << InkLine{y, y, right};
        }
    }
    return lines;
}

void TestCommentBox::commentScrollsByLinesAndSelects()
{
    // Five lines of one word in the three-line box: every line looks alike but the
    // last, which is short.
    QByteArray words;
    for (int i = 0; i < 45; ++i)   // 11 to a line
        words += "palabra ";
    words += "fin";
    FormFixture f;
    QCOMPARE(f.load("T\r\nsin,10000,-20000\r\nComentario," + words), 0);
    Form1 &w = *f.form;
    QCOMPARE(w.Text1->size(), QSize(737, 51));
    // A caret that does not blink, so that a picture shows it; the platform's rate after.
    const int platformFlashTime = QApplication::cursorFlashTime();
    const auto restore = qScopeGuard([&] { QApplication::setCursorFlashTime(platformFlashTime); });
    QApplication::setCursorFlashTime(0);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const QImage before = w.Text1->grab().toImage();
    const QList<InkLine> grid = inkLines(before);
    QCOMPARE(grid.size(), 3);
    QWindow *window = w.windowHandle();
    // The third Tab from the start reaches the comment: a caret shows, in one column.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(window, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.Text1));
    const QImage focused = w.Text1->grab().toImage();
    QSet<int> caretColumns;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            if (focused.pixel(x, y) != before.pixel(x, y))
                caretColumns << x;
    QVERIFY2(!caretColumns.isEmpty() && caretColumns.size() <= 2, qPrintable(QString::number(caretColumns.size())));

    // Shift with the keys selects, and Ctrl+C copies the selection.
    QTest::keyClick(window, Qt::Key_End, Qt::ShiftModifier);
    const QString line = w.Text1->textCursor().selectedText();
    QVERIFY(line.startsWith(QLatin1String("palabra palabra")));
    QTest::keyClick(window, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(w.Text1->textCursor().selectedText(), line.chopped(1));
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), line.chopped(1));

    // The text as it shows, without the caret.
    const auto shown = [&] {
        w.HScroll1->setFocus(Qt::OtherFocusReason);
        const QList<InkLine> lines = inkLines(w.Text1->grab().toImage());
        w.Text1->setFocus(Qt::OtherFocusReason);
        return lines;
    };
    // Down past the last line shown scrolls one whole line: the lines stand where lines stood.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE(w.Text1->verticalScrollBar()->value(), 1);
    QCOMPARE(shown(), grid);
    // Ctrl+End: the short last line at the bottom, on the same grid.
    QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
    const QList<InkLine> atEnd = shown();
    QCOMPARE(atEnd.size(), 3);
    QCOMPARE(atEnd.last().top, grid.last().top);
    QVERIFY(atEnd.last().right < grid.last().right / 2);
    // Up past the first line shown scrolls one whole line back, on the same grid.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(window, Qt::Key_Up);
    QCOMPARE(w.Text1->verticalScrollBar()->value(), 1);
    QCOMPARE(shown(), grid);
    // Back to the start, then a drag-select past the bottom follows the selection down.
    QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(w.Text1->verticalScrollBar()->value(), 0);
    const QPoint inside = w.Text1->mapTo(&w, QPoint(20, 10));
    QTest::mousePress(window, Qt::LeftButton, {}, inside);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(window, inside + QPoint(10 * step, 10 * step));
    QTest::mouseRelease(window, Qt::LeftButton, {}, inside + QPoint(100, 100));
    QVERIFY(w.Text1->verticalScrollBar()->value() > 0);
    QVERIFY(w.Text1->textCursor().hasSelection());
    // The first column is still at window pixel 11: never under the frame, never scrolled.
    QCOMPARE(w.Text1->horizontalScrollBar()->value(), 0);
    QCOMPARE(w.Text1->mapTo(&w, QPoint(3, 3)), QPoint(11, 11));
}

void TestCommentBox::commentLineFeedAndTab_data()
{
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<QString>("ink");   // per character cell of the line: x inked, blank not
    QTest::newRow("line feed") << QByteArray("abc\ndef") << "xxx xxx";
    QTest::newRow("tabs") << QByteArray("a\tb\tc") << "x x x";
}

void TestCommentBox::commentLineFeedAndTab()
{
    // Sized for one line, a character a cell: a lone line feed and a tab each show as one
    // blank cell, and what follows stays on that line, not below it or past the box.
    QFETCH(QByteArray, comment);
    QFETCH(QString, ink);
    FormFixture f;
    QCOMPARE(f.load("T\r\nComentario," + comment), 0);
    Form1 &w = *f.form;
    QCOMPARE(w.Text1->size(), QSize(8 * int(ink.size()) + 9, 19));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage box = w.Text1->grab().toImage();
    // Character n stands in columns 3 + 8n to 10 + 8n of the box; a glyph may reach a pixel
    // into the cell beside it, so only the inner columns of each cell are looked at.
    const auto inkIn = [&](int cell) {
        for (int y = 1; y < box.height() - 1; ++y)
            for (int x = 4 + 8 * cell; x <= 9 + 8 * cell; ++x) {
                const QColor c = box.pixelColor(x, y);
                if (c.red() - c.green() > 60 && c.red() - c.blue() > 60)
                    return true;
            }
        return false;
    };
    for (int cell = 0; cell < ink.size(); ++cell)
        QVERIFY2(inkIn(cell) == (ink[cell] == u'x'), qPrintable(QStringLiteral("cell %1").arg(cell)));
}

void TestCommentBox::commentShowsWholeLines_data()
{
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<int>("lines");   // the comment's lines; the box shows two or three of them
    // The box is sized 16 pixels a line plus 3: text that fits, and text one line longer.
    QTest::newRow("one line") << QByteArray("Aparece de noche junto al rio grande del norte") << 1;
    QTest::newRow("two full lines") << QByteArray(182, 'x') << 2;
    QTest::newRow("three full lines") << QByteArray(273, 'x') << 3;
    QTest::newRow("183 characters") << QByteArray(183, 'x') << 3;
    QTest::newRow("274 characters") << QByteArray(274, 'x') << 4;
}

void TestCommentBox::commentShowsWholeLines()
{
    // Whatever the mouse and the keys do, the box shows as many whole lines as it was sized
    // for, on the lines it shows at rest: text that fits stays put, and longer text goes no
    // further than its last line on the box's last line.
    QFETCH(QByteArray, comment);
    QFETCH(int, lines);
    FormFixture f;
    QCOMPARE(f.load("T\r\nsin,10000,-20000\r\nComentario," + comment), 0);
    Form1 &w = *f.form;
    // A selection painted as the text is, so that the pictures show where the lines stand.
    QPalette palette = w.Text1->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Highlight, palette.color(group, QPalette::Base));
    for (auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::HighlightedText, palette.color(group, QPalette::Text));
    w.Text1->setPalette(palette);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const int shownLines = (w.Text1->height() - 3) / 16;
    const QList<InkLine> rest = inkLines(w.Text1->grab().toImage());
    QCOMPARE(rest.size(), qMin(lines, shownLines));
    QWindow *window = w.windowHandle();
    w.Text1->setFocus(Qt::OtherFocusReason);
    // The text as it shows, without the caret: "rest" as the box first showed it, "end" with
    // the comment's last line, short, on the box's last line, or where its lines of ink are.
    const auto shown = [&] {
        w.HScroll1->setFocus(Qt::OtherFocusReason);
        const QList<InkLine> ink = inkLines(w.Text1->grab().toImage());
        w.Text1->setFocus(Qt::OtherFocusReason);
        if (ink == rest)
            return QStringLiteral("rest");
        if (ink.size() == rest.size() && ink.last().right < rest.last().right / 2
            && std::equal(ink.begin(), ink.end() - 1, rest.begin())
            && ink.last().top == rest.last().top && ink.last().bottom == rest.last().bottom)
            return QStringLiteral("end");
        QStringList bands;
        for (const InkLine &line : ink)
            bands << QStringLiteral("rows %1-%2 to column %3").arg(line.top).arg(line.bottom).arg(line.right);
        return QStringLiteral("%1 lines: %2").arg(ink.size()).arg(bands.join(QStringLiteral(", ")));
    };
    // A drag from inside the box to a point beside it, held there until the box has scrolled
    // as far as it goes that way: its first line, or the end its bar allows.
    QScrollBar *bar = w.Text1->verticalScrollBar();
    const auto drag = [&](QPoint to) {
        const QPoint from = w.Text1->mapTo(&w, QPoint(14, 16));
        const QPoint past = w.Text1->mapTo(&w, to);
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        QTest::mouseMove(window, past);
        QCursor::setPos(window->mapToGlobal(past));
        QTRY_COMPARE(bar->value(), to.y() < 0 ? 0 : bar->maximum());
        QTest::mouseRelease(window, Qt::LeftButton, {}, past);
    };
    const auto key = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}, int times = 1) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(window, key, modifiers);
    };
    const struct { const char *name; std::function<void()> act; bool toEnd; } steps[] = {
        {"drag below", [&] { drag(QPoint(300, 80)); }, true},
        {"ctrl+home", [&] { key(Qt::Key_Home, Qt::ControlModifier); }, false},
        {"page down", [&] { key(Qt::Key_PageDown); }, true},
        {"up", [&] { key(Qt::Key_Up, {}, 4); }, false},
        {"ctrl+end", [&] { key(Qt::Key_End, Qt::ControlModifier); }, true},
        {"drag above", [&] { drag(QPoint(300, -5)); }, false},
        {"down", [&] { key(Qt::Key_Down, {}, 4); }, true},
        {"page up", [&] { key(Qt::Key_PageUp); }, false},
        {"shift+ctrl+end", [&] { key(Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier); }, true},
        {"page down twice", [&] { key(Qt::Key_PageDown, {}, 2); }, true},
    };
    for (const auto &step : steps) {
        step.act();
        const QString seen = shown();
        const bool atEnd = step.toEnd && lines > shownLines;
        QVERIFY2(seen == QLatin1String(atEnd ? "end" : "rest"),
                 qPrintable(QStringLiteral("after %1: %2").arg(QLatin1String(step.name), seen)));
    }
}

void TestCommentBox::commentCaretBlinks_data()
{
    QTest::addColumn<int>("flashTime");   // the platform's, in ms: the caret shown and hidden once
    QTest::newRow("no blinking") << 0;
    QTest::newRow("300 ms") << 300;
    QTest::newRow("700 ms") << 700;
}

void TestCommentBox::commentCaretBlinks()
{
    // While the box has the focus its caret shows and hides by turns, each for half the
    // platform's flash time, and shows at once where it moves to; a flash time of 0 keeps it
    // shown. A selection keeps its colours meanwhile. Without the focus no caret shows, and
    // no selection.
    QFETCH(int, flashTime);
    const int platformFlashTime = QApplication::cursorFlashTime();
    const auto restore = qScopeGuard([&] { QApplication::setCursorFlashTime(platformFlashTime); });
    QApplication::setCursorFlashTime(flashTime);
    FormFixture f;
    QCOMPARE(f.load("T\r\nsin,10000,-20000\r\nComentario,Aparece de noche junto al rio"), 0);
    Form1 &w = *f.form;
    // A selection in colours of its own with the focus and without: the second never show.
    const QColor focusedSelection(0, 0, 160), unfocusedSelection(200, 200, 200);
    QPalette palette = w.Text1->palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, focusedSelection);
    palette.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, unfocusedSelection);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    w.Text1->setPalette(palette);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const qreal scale = w.devicePixelRatio();
    const QImage plain = w.Text1->grab().toImage();
    // What the box shows next to `before`: "same"; "caret", a caret's columns that differ;
    // or "other".
    const auto look = [&](const QImage &before) {
        const QImage now = w.Text1->grab().toImage();
        QSet<int> columns;
        for (int y = 0; y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x)
                if (now.pixel(x, y) != before.pixel(x, y))
                    columns << x;
        return QLatin1String(columns.isEmpty() ? "same" : columns.size() <= qCeil(scale) + 1 ? "caret" : "other");
    };
    // The intervals of the box's timers, in ms: what would turn its caret.
    const auto timers = [&] {
        QList<int> intervals;
        for (const auto &timer : QAbstractEventDispatcher::instance()->registeredTimers(w.Text1))
            intervals << timer.interval;
        return intervals;
    };
    const auto intervals = [&] {
        QStringList text;
        for (int interval : timers())
            text << QString::number(interval);
        return QStringLiteral("timers of %1 ms").arg(text.join(QStringLiteral(", ")));
    };

    // A timer runs late on a busy machine, never early, but for the 5% of Qt's coarse timers:
    // the clock is read against that alone.
    QElapsedTimer sinceFocus;
    sinceFocus.start();
    w.Text1->setFocus(Qt::TabFocusReason);
    QCOMPARE(look(plain), QLatin1String("caret"));
    if (flashTime == 0) {
        // Shown, and nothing to hide it.
        QVERIFY2(timers().isEmpty(), qPrintable(intervals()));
    } else {
        // Caret and none by turns from the focus on, each for half the flash time.
        QVERIFY2(timers() == QList<int>{flashTime / 2}, qPrintable(intervals()));
        for (int turn = 1; turn <= 4; ++turn) {
            QTRY_COMPARE(look(plain), QLatin1String(turn % 2 ? "same" : "caret"));
            const qint64 elapsed = sinceFocus.elapsed();
            QVERIFY2(elapsed >= turn * flashTime / 2 * 9 / 10,
                     qPrintable(QStringLiteral("turn %1 after %2 ms").arg(turn).arg(elapsed)));
        }
        // Moved while hidden, the caret shows at once.
        QTRY_COMPARE(look(plain), QLatin1String("same"));
        QTest::keyClick(w.windowHandle(), Qt::Key_Right);
        QCOMPARE(look(plain), QLatin1String("caret"));
    }

    // "parece de noche junto al rio" selected; the space after "Aparece" is all selection.
    QTest::keyClick(w.windowHandle(), Qt::Key_End, Qt::ShiftModifier);
    const QPoint space(qRound((3 + 8 * 7 + 4) * scale), qRound(9 * scale));
    const QImage selected = w.Text1->grab().toImage();
    QCOMPARE(selected.pixelColor(space), focusedSelection);
    if (flashTime > 0) {
        // The caret hides and shows again; the selection keeps its colours meanwhile.
        QTRY_COMPARE(look(selected), QLatin1String("caret"));
        QTRY_COMPARE(look(selected), QLatin1String("same"));
    }

    // Without the focus the selection is kept but shows in no colours: the box as it was, and
    // nothing left to turn a caret.
    w.HScroll1->setFocus(Qt::TabFocusReason);
    QVERIFY(w.Text1->textCursor().hasSelection());
    QCOMPARE(look(plain), QLatin1String("same"));
    QVERIFY2(timers().isEmpty(), qPrintable(intervals()));
    QCoreApplication::processEvents();
    QCOMPARE(look(plain), QLatin1String("same"));
}

void TestCommentBox::commentMenu_data()
{
    QTest::addColumn<QString>("opener");
    QTest::newRow("right-click") << "right-click";
    QTest::newRow("menu key") << "menu key";
    QTest::newRow("shift+F10") << "shift+F10";
}

void TestCommentBox::commentMenu()
{
    // A right-click on the box, or the menu key or Shift+F10 while it has the focus, opens the
    // menu of a read-only text box, whose Select All and Copy put the comment on the
    // clipboard; Escape closes it, and the map stays. Anywhere else they still open the region
    // tile at the view's centre.
    QFETCH(QString, opener);
    FormFixture f;
    QCOMPARE(f.load("T\r\nsin,10000,-20000\r\nComentario,Aparece de noche junto al rio"), 0);
    Form1 &w = *f.form;
    QVERIFY(QDir(f.folder.path()).mkpath(QStringLiteral("maps")));
    QImage tile(512, 512, QImage::Format_RGB32);
    tile.fill(QColor(90, 90, 90));
    QVERIFY(tile.save(f.folder.filePath(QStringLiteral("maps/20_17.jpg")), "JPEG", 95));
    w.setMapsFolder(f.folder.filePath(QStringLiteral("maps")));
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QWindow *window = w.windowHandle();
    const QPoint inBox = w.Text1->mapTo(&w, QPoint(30, 9));
    // Over the box, the pointer points nowhere on the map.
    QCursor::setPos(window->mapToGlobal(inBox));
    const QPoint mapAt = w.Picture1->pos();
    // Opens the menu on the box, or with `focus` elsewhere; the menu that opened.
    const auto open = [&](QWidget *focus) {
        if (opener == u"right-click") {
            QTest::mouseClick(window, Qt::RightButton, {}, focus == w.Text1 ? inBox : QPoint(384, 256));
        } else {
            focus->setFocus(Qt::TabFocusReason);
            if (opener == u"menu key")
                QTest::keyClick(window, Qt::Key_Menu);
            else
                QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier);
        }
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    };
    const auto items = [](QMenu *menu) {
        QStringList shown;
        for (QAction *action : menu->actions())
            if (action->isVisible() && !action->isSeparator())
                shown << action->text().section(u'\t', 0, 0).remove(u'&') + (action->isEnabled() ? "" : " (off)");
        return shown.join(QStringLiteral(", "));
    };
    const auto choose = [](QMenu *menu, const QString &item) {
        for (QAction *action : menu->actions())
            if (action->text().section(u'\t', 0, 0).remove(u'&') == item)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    };

    QPointer<QMenu> menu = open(w.Text1);
    QVERIFY2(menu, "no menu opened");
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QCOMPARE(items(menu), QStringLiteral("Copy (off), Select All"));
    choose(menu, QStringLiteral("Select All"));
    QTRY_VERIFY(!menu);
    QGuiApplication::clipboard()->clear();
    menu = open(w.Text1);
    QVERIFY2(menu, "no menu opened");
    QCOMPARE(items(menu), QStringLiteral("Copy, Select All"));
    choose(menu, QStringLiteral("Copy"));
    QTRY_VERIFY(!menu);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Aparece de noche junto al rio"));

    menu = open(w.Text1);
    QVERIFY2(menu, "no menu opened");
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu);
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(!w.Picture2->isVisible());
    QCOMPARE(w.Picture1->pos(), mapAt);

    // Anywhere else: the region tile, and no menu.
    QVERIFY(!open(w.HScroll1));
    QTRY_VERIFY(w.Picture2->isVisible());
}

// A box column nearer the left edge of character `n` of a line than any other edge: a press
// there puts the caret before it. The character, blanks as the others, stands in columns
// 3 + 8n to 10 + 8n, where its selection is drawn.
static int beforeCharacter(int n)
{
    return 4 + 8 * n;
}

void TestCommentBox::commentLetsGoOfTheKeys_data()
{
    QTest::addColumn<QString>("selecting");   // in the comment: "click", "drag" over "de noche", "select all"
    QTest::addColumn<bool>("onTile");         // the pane is a tile's, not the map
    QTest::addColumn<QString>("gesture");     // on the pane: "click", "drag", "right-click"
    QTest::newRow("click in the comment, click on the map") << "click" << false << "click";
    QTest::newRow("drag-select, click on the map") << "drag" << false << "click";
    QTest::newRow("select all, click on the map") << "select all" << false << "click";
    QTest::newRow("drag-select, drag the map") << "drag" << false << "drag";
    QTest::newRow("drag-select, right-click into a tile") << "drag" << false << "right-click";
    QTest::newRow("drag-select, click on a tile") << "drag" << true << "click";
    QTest::newRow("drag-select, drag a tile") << "drag" << true << "drag";
    QTest::newRow("drag-select, right-click back to the map") << "drag" << true << "right-click";
}

void TestCommentBox::commentLetsGoOfTheKeys()
{
    // A click on the map or a tile takes the keyboard from the comment box and gives it to the
    // shown view's horizontal bar, as at start: Right pans what is shown, the comment's
    // selection no longer shows (it is kept, and shows again with the focus), and Ctrl+C copies
    // the view. A drag on the pane still pans it, a right-click still zooms or returns.
    QFETCH(QString, selecting);
    QFETCH(bool, onTile);
    QFETCH(QString, gesture);
    FormFixture f;
    QCOMPARE(f.load("T\r\nsin,10000,-20000\r\nComentario,Aparece de noche junto al rio"), 0);
    Form1 &w = *f.form;
    // Region 20_17, where the spawn is, with a picture that shows where it stands.
    QVERIFY(QDir(f.folder.path()).mkpath(QStringLiteral("maps")));
    QImage tile(1500, 1500, QImage::Format_RGB32);
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x)
            tile.setPixel(x, y, qRgb(x % 256, y % 256, (x / 7 + y / 5) % 256));
    QVERIFY(tile.save(f.folder.filePath(QStringLiteral("maps/20_17.jpg")), "JPEG", 95));
    w.setMapsFolder(f.folder.filePath(QStringLiteral("maps")));
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QWindow *window = w.windowHandle();
    const QPoint onPane(400, 300);   // on the spawn's region
    if (onTile) {
        QTest::mouseClick(window, Qt::RightButton, {}, onPane);
        QVERIFY(w.Picture2->isVisible());
    }
    const QImage plainBox = w.Text1->grab().toImage();
    const auto character = [&](int n) { return w.Text1->mapTo(&w, QPoint(beforeCharacter(n), 9)); };
    QTest::mouseClick(window, Qt::LeftButton, {}, character(8));
    if (selecting == u"drag") {
        QTest::mousePress(window, Qt::LeftButton, {}, character(8));
        for (int n = 9; n <= 16; ++n)
            QTest::mouseMove(window, character(n));
        QTest::mouseRelease(window, Qt::LeftButton, {}, character(16));
        QCOMPARE(w.Text1->textCursor().selectedText(), QStringLiteral("de noche"));
    } else if (selecting == u"select all") {
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w.Text1->textCursor().selectedText(), QStringLiteral("Aparece de noche junto al rio"));
    }
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.Text1));
    const QString selected = w.Text1->textCursor().selectedText();

    PicturePane *pane = onTile ? w.Picture2 : w.Picture1;
    const QPoint panePlace = pane->pos();
    if (gesture == u"click") {
        QTest::mouseClick(window, Qt::LeftButton, {}, onPane);
    } else if (gesture == u"drag") {
        QTest::mousePress(window, Qt::LeftButton, {}, onPane);
        for (int step = 1; step <= 5; ++step)
            QTest::mouseMove(window, onPane - step * QPoint(20, 10));
        QTest::mouseRelease(window, Qt::LeftButton, {}, onPane - QPoint(100, 50));
        QCOMPARE(pane->pos(), panePlace - QPoint(100, 50));
    } else {
        QTest::mouseClick(window, Qt::RightButton, {}, onPane);
        QCOMPARE(w.Picture2->isVisible(), !onTile);
    }
    pane = w.shownPane();
    QScrollBar *bar = pane == w.Picture2 ? w.HScroll2 : w.HScroll1;

    // Right five times pans the view 50 pixels: what showed at column x shows at x - 50.
    const QImage view = w.grab().toImage();
    const int value = bar->value();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(window, Qt::Key_Right);
    const QImage panned = w.grab().toImage();
    QCOMPARE(bar->value(), value + 50);
    QVERIFY2(panned.copy(100, 200, 500, 100) == view.copy(150, 200, 500, 100), "the view did not move 50 pixels left");
    QCOMPARE(w.Text1->textCursor().selectedText(), selected);
    // The box shows as before it had the focus: no caret, no selection.
    QVERIFY2(w.Text1->grab().toImage() == plainBox, "the box still shows its caret or selection");
    // Ctrl+C copies the view.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
             visiblePicture(w).convertToFormat(QImage::Format_RGB32));

    // With the focus again, the selection shows again: more than a caret's columns differ.
    w.Text1->setFocus(Qt::TabFocusReason);
    const QImage focused = w.Text1->grab().toImage();
    QSet<int> columns;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            if (focused.pixel(x, y) != plainBox.pixel(x, y))
                columns << x;
    QCOMPARE(columns.size() > 2, !selected.isEmpty());
}

// A comment of `lines` lines that tell themselves apart: line k holds 4(k + 1) x's, blank to
// the end of the line.
static QByteArray numberedLines(int lines)
{
    QByteArray comment;
    for (int k = 0; k < lines; ++k) {
        comment += QByteArray(4 * (k + 1), 'x');
        if (k + 1 < lines)
            comment += QByteArray(91 - 4 * (k + 1), ' ');
    }
    return comment;
}

// A comment of ordinary words, `length` characters of one sentence over and over, no line
// feeds: the box wraps it at its blanks.
static QByteArray wordsOf(int length)
{
    QByteArray comment;
    while (comment.size() < length)
        comment += "linea de comentario que sigue y sigue ";
    comment.truncate(length);
    return comment;
}

// What `box` shows inside its frame with its comment's line `first` on its first line: the
// comment as a box as wide, and tall enough for all of it, shows it, from that line on.
static QImage shownFrom(const CommentBox &box, int first)
{
    constexpr int LineHeight = 16;
    CommentBox whole;
    whole.setPalette(box.palette());
    whole.setComment(box.toPlainText());
    whole.resize(box.width(), LineHeight * int(box.toPlainText().size() / 20 + 4) + 3);
    return whole.grab().toImage().copy(1, 1 + LineHeight * first, box.width() - 2, box.height() - 2);
}

void TestCommentBox::commentWheel_data()
{
    QTest::addColumn<QByteArray>("comment");      // the box shows three of its lines
    QTest::addColumn<int>("linesPerNotch");       // the platform's setting
    QTest::addColumn<QPoint>("at");               // the pointer, in box pixels
    QTest::addColumn<QList<QPoint>>("angles");    // each turn's angle, eighths of a degree
    QTest::addColumn<QList<QPoint>>("pixels");    // and pixels, for a touchpad; none for a wheel
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("firstLine");           // the comment's line on the box's first, after
    QTest::addColumn<QPoint>("panned");           // how far the map moved, window pixels
    const QPoint text(300, 25), frame(0, 25);
    const QPoint down(0, -120), up(0, 120);
    const QList<QPoint> none;
    const QByteArray lines22 = numberedLines(22);
    QTest::newRow("a notch down") << lines22 << 3 << text << QList<QPoint>{down} << none << false << 3 << QPoint();
    QTest::newRow("down, down, up") << lines22 << 3 << text << QList<QPoint>{down, down, up} << none << false << 3 << QPoint();
    QTest::newRow("up at the first line") << lines22 << 3 << text << QList<QPoint>{up} << none << false << 0 << QPoint();
    QTest::newRow("down past the last line") << lines22 << 3 << text << QList<QPoint>(10, down) << none << false << 19
                                             << QPoint();
    QTest::newRow("five lines a notch") << lines22 << 5 << text << QList<QPoint>{down} << none << false << 5 << QPoint();
    QTest::newRow("parts of a notch add up") << lines22 << 3 << text
                                             << QList<QPoint>{{0, -40}, {0, -40}, {0, -20}, {0, -20}} << none << false
                                             << 3 << QPoint();
    QTest::newRow("touchpad: by its pixels, 16 a line") << lines22 << 3 << text << QList<QPoint>(4, {0, -12})
                                                       << QList<QPoint>(4, {0, -10}) << false << 2 << QPoint();
    QTest::newRow("touchpad both ways") << lines22 << 3 << text << QList<QPoint>{{-18, -44}} << QList<QPoint>{{-15, -37}}
                                        << false << 2 << QPoint();
    QTest::newRow("over the frame") << lines22 << 3 << frame << QList<QPoint>{down} << none << false << 3 << QPoint();
    QTest::newRow("shift: the map sideways") << lines22 << 3 << text << QList<QPoint>{down} << none << true << 0
                                             << QPoint(-30, 0);
    QTest::newRow("a comment that fits") << numberedLines(3) << 3 << text << QList<QPoint>{down} << none << false << 0
                                         << QPoint(0, -30);
    // Word-wrapped comments of 1200 to 2000 characters (14 to 23 lines). Their sentence wraps
    // seven times over to three whole lines, so that three lines down, a notch at the usual
    // setting, shows just what the first three lines show: these turns end elsewhere.
    QTest::newRow("words, 1200: to the last line") << wordsOf(1200) << 3 << text << QList<QPoint>(4, down) << none
                                                   << false << 11 << QPoint();
    QTest::newRow("words, 1500: a line a notch") << wordsOf(1500) << 1 << text << QList<QPoint>{down} << none << false
                                                 << 1 << QPoint();
    QTest::newRow("words, 1700: down, down, up") << wordsOf(1700) << 5 << text << QList<QPoint>{down, down, up} << none
                                                 << false << 5 << QPoint();
    QTest::newRow("words, 2000: touchpad") << wordsOf(2000) << 3 << text << QList<QPoint>(4, {0, -12})
                                           << QList<QPoint>(4, {0, -10}) << false << 2 << QPoint();
}

void TestCommentBox::commentWheel()
{
    // Over a comment longer than its box the wheel scrolls the comment by whole lines, the
    // platform's number a notch, parts of a notch and a touchpad's pixels adding up, and no
    // further than its first and last lines, whatever its wrapping; the map stays, even at the
    // ends. Shift+wheel, and the wheel over a comment that fits, pan the map as anywhere else.
    QFETCH(QByteArray, comment);
    QFETCH(int, linesPerNotch);
    QFETCH(QPoint, at);
    QFETCH(QList<QPoint>, angles);
    QFETCH(QList<QPoint>, pixels);
    QFETCH(bool, shift);
    QFETCH(int, firstLine);
    QFETCH(QPoint, panned);
    const int platformLines = QApplication::wheelScrollLines();
    const auto restore = qScopeGuard([&] { QApplication::setWheelScrollLines(platformLines); });
    QApplication::setWheelScrollLines(linesPerNotch);
    FormFixture f;
    QCOMPARE(f.load("T\r\nsin,10000,-20000\r\nComentario," + comment), 0);
    Form1 &w = *f.form;
    QCOMPARE(w.Text1->size(), QSize(737, 51));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Inside the box's frame.
    const auto shown = [&] { return w.Text1->grab().toImage().copy(1, 1, 735, 49); };
    QCOMPARE(shown(), shownFrom(*w.Text1, 0));
    QVERIFY2(firstLine == 0 || shownFrom(*w.Text1, firstLine) != shownFrom(*w.Text1, 0),
             "the row ends where the box shows what it showed at first");
    const QImage before = w.grab().toImage();
    const QPoint mapAt = w.Picture1->pos();
    // Where the window system finds the pointer, as Qt routes the wheel.
    const QPoint onWindow = w.Text1->mapTo(&w, at);
    QWidget *target = w.childAt(onWindow);
    QVERIFY(target == w.Text1 || target == w.Text1->viewport());
    for (qsizetype i = 0; i < angles.size(); ++i) {
        const QPoint local = target->mapFrom(&w, onWindow);
        QWheelEvent turn(local, target->mapToGlobal(local), pixels.value(i), angles[i], Qt::NoButton,
                         shift ? Qt::ShiftModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &turn);
    }
    QCOMPARE(shown(), shownFrom(*w.Text1, firstLine));
    QCOMPARE(w.Picture1->pos() - mapAt, panned);
    // Below the box, the map as it was, or moved.
    const QRect strip(100, 200, 500, 100);
    QVERIFY2(w.grab().toImage().copy(strip) == before.copy(strip.translated(-panned)), "the map shows otherwise");
}

void TestCommentBox::commentPressInSelection()
{
    // A press inside the selection starts a new selection there, as anywhere in the text: a
    // drag selects from the press, and the text is never dragged away.
    FormFixture f;
    QCOMPARE(f.load("T\r\nsin,10000,-20000\r\nComentario,Aparece de noche junto al rio"), 0);
    Form1 &w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QWindow *window = w.windowHandle();
    const auto character = [&](int n) { return w.Text1->mapTo(&w, QPoint(beforeCharacter(n), 9)); };
    QTest::mouseClick(window, Qt::LeftButton, {}, character(3));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(w.Text1->textCursor().selectedText(), QStringLiteral("Aparece de noche junto al rio"));
    QTest::mousePress(window, Qt::LeftButton, {}, character(11));
    for (int n = 12; n <= 16; ++n)
        QTest::mouseMove(window, character(n));
    QTest::mouseRelease(window, Qt::LeftButton, {}, character(16));
    QCOMPARE(w.Text1->textCursor().selectedText(), QStringLiteral("noche"));
    // On the screen: the selection's colour over "noche" alone.
    const QImage box = w.Text1->grab().toImage();
    const QColor highlight = w.Text1->palette().color(QPalette::Active, QPalette::Highlight);
    QString cells;
    for (int n = 0; n < 29; ++n) {
        bool lit = false;
        for (int y = 1; y < box.height() - 1; ++y)
            for (int x = 4 + 8 * n; x <= 9 + 8 * n; ++x)
                lit = lit || box.pixelColor(x, y) == highlight;
        cells += lit ? u'x' : u'.';
    }
    QCOMPARE(cells, QStringLiteral("...........xxxxx............."));
}

QTEST_MAIN(TestCommentBox)
#include "tst_commentbox.moc"
