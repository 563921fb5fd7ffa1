#include "app/commentbox.h"
#include "app/picturepane.h"
#include "app/sharing.h"
#include "view/windowdesign.h"
#include "formfixture.h"
#include "geometry/mapgeometry.h"
#include "spawn/spawnerror.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <functional>

class TestForm1 : public QObject {
    Q_OBJECT

private slots:
    void designState();
    void stackingAndTabOrder();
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
    void captionAndView();
    void captionAsRead_data();
    void captionAsRead();
    void noDataRecord();
    void markerPixels();
    void outlineVertices_data();
    void outlineVertices();
    void launchMessage_data();
    void launchMessage();
    void startsAsTheViewer_data();
    void startsAsTheViewer();
    void startupErrors_data();
    void startupErrors();
    void stretchedWindow();
    void spawnNotAFile_data();
    void spawnNotAFile();
};

void TestForm1::designState()
{
    FormFixture f;
    f.form = std::make_unique<Form1>(QStringList{}, QString(), f.reporter);
    Form1 &w = *f.form;
    QCOMPARE(w.windowTitle(), QStringLiteral("Vornex Map"));
    QCOMPARE(w.size(), QSize(768, 513));
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.windowIcon().pixmap(32, 32).size(), QSize(32, 32));

    struct Expected { QWidget *control; QRect geometry; bool shown; };
    const Expected controls[] = {
        {w.Text1, {8, 8, 49, 19}, false},
        {w.VScroll2, {752, 0, 17, 497}, false},
        {w.HScroll2, {0, 496, 753, 17}, false},
        {w.Text2, {624, 480, 129, 17}, true},
        {w.HScroll1, {0, 496, 753, 17}, true},
        {w.VScroll1, {752, 0, 17, 497}, true},
        {w.Frame1, {752, 480, 17, 33}, true},
        {w.Picture2, {0, 32, 129, 65}, false},
        {w.Picture1, {0, 0, 41, 33}, false},
        {w.Image1, {0, 96, 97, 57}, false},
    };
    for (const Expected &c : controls) {
        QCOMPARE(c.control->geometry(), c.geometry);
        QCOMPARE(c.control->isVisibleTo(&w), c.shown);
    }

    struct Bar { QScrollBar *bar; int maximum; };
    for (const Bar &b : {Bar{w.HScroll1, 1642}, Bar{w.VScroll1, 1476}, Bar{w.HScroll2, 32767}, Bar{w.VScroll2, 32767}}) {
        QCOMPARE(b.bar->minimum(), 0);
        QCOMPARE(b.bar->maximum(), b.maximum);
        QCOMPARE(b.bar->value(), 0);
        QCOMPARE(b.bar->singleStep(), 10);
        QCOMPARE(b.bar->pageStep(), 10);
    }

    QCOMPARE(w.Text2->text(), QStringLiteral("Zoom In ( click Derecho )"));
    QVERIFY(w.Text2->isReadOnly());
    QVERIFY(!w.Text2->isEnabled());
    QCOMPARE(w.Text2->palette().color(QPalette::Disabled, QPalette::Text), QColor(255, 0, 0));
    QVERIFY(w.Text1->isReadOnly());
    QVERIFY(w.Text1->toPlainText().isEmpty());
    QCOMPARE(w.Text1->palette().color(QPalette::Active, QPalette::Text), QColor(255, 0, 0));
    // The map comes with start-up (startsAsTheViewer); no tile before a zoom.
    QVERIFY(w.Picture2->image().isNull());

    // What a screen reader announces.
    const std::pair<QWidget *, QString> spoken[] = {
        {w.Picture1, "World map"}, {w.Picture2, "Region tile"}, {w.HScroll1, "Map horizontal position"},
        {w.VScroll1, "Map vertical position"}, {w.HScroll2, "Tile horizontal position"},
        {w.VScroll2, "Tile vertical position"}, {w.Text1, "Comment"}, {w.Text2, "Hint"}};
    for (const auto &[control, name] : spoken) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
    }
}

void TestForm1::stackingAndTabOrder()
{
    FormFixture f;
    QCOMPARE(f.load("T\r\nsin,0,0\r\nComentario,hola"), 0);
    Form1 &w = *f.form;
    // Children are stacked bottom first, all in the inner area.
    QWidget *const area = w.Picture1->parentWidget();
    QCOMPARE(area->parentWidget(), &w);
    QCOMPARE(area->geometry(), QRect(0, 0, 768, 513));
    QList<QWidget *> stacked;
    for (QObject *child : area->children())
        if (auto *widget = qobject_cast<QWidget *>(child))
            stacked.prepend(widget);
    QCOMPARE(stacked, (QList<QWidget *>{w.Text1, w.VScroll2, w.HScroll2, w.Text2, w.HScroll1, w.VScroll1,
                                        w.Frame1, w.Picture2, w.Picture1, w.Image1}));

    QList<QWidget *> order{w.HScroll1};
    for (QWidget *next = w.HScroll1->nextInFocusChain(); next != w.HScroll1 && order.size() < 12;
         next = next->nextInFocusChain())
        if (next->parentWidget() == area)
            order << next;
    // Frame1 never takes the focus and has no place in the chain.
    QCOMPARE(order.mid(0, 8), (QList<QWidget *>{w.HScroll1, w.VScroll1, w.Picture1, w.Text1, w.Picture2,
                                                 w.HScroll2, w.VScroll2, w.Text2}));

    // The first focus goes to HScroll1, whose arrow keys pan the map by 10.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.HScroll1));
    const int before = w.HScroll1->value();
    QTest::keyClick(w.HScroll1, Qt::Key_Right);
    QCOMPARE(w.HScroll1->value(), before + 10);
    QCOMPARE(w.Picture1->pos().x(), -(before + 10));
    QTest::keyClick(w.HScroll1, Qt::Key_Left);
    QCOMPARE(w.HScroll1->value(), before);
    const int top = w.VScroll1->value();
    QTest::keyClick(w.VScroll1, Qt::Key_Down);
    QCOMPARE(w.VScroll1->value(), top + 10);
    QCOMPARE(w.Picture1->pos().y(), -(top + 10));
}

void TestForm1::commentFont()
{
    FormFixture f;
    f.form = std::make_unique<Form1>(QStringList{}, QString(), f.reporter);
    const QFont font = f.form->Text1->font();
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(QFontMetrics(font).horizontalAdvance(QString(80, u'M')), 640);
}

void TestForm1::comment_data()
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

void TestForm1::comment()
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

void TestForm1::commentLineInsideFrame()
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

void TestForm1::commentScrollsByLinesAndSelects()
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
    // A caret that does not blink, so that a picture shows it.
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
    QApplication::setCursorFlashTime(1000);
}

void TestForm1::commentLineFeedAndTab_data()
{
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<QString>("ink");   // per character cell of the line: x inked, blank not
    QTest::newRow("line feed") << QByteArray("abc\ndef") << "xxx xxx";
    QTest::newRow("tabs") << QByteArray("a\tb\tc") << "x x x";
}

void TestForm1::commentLineFeedAndTab()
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

void TestForm1::commentShowsWholeLines_data()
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

void TestForm1::commentShowsWholeLines()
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
    // A drag from inside the box to a point beside it, held there while the box scrolls.
    const auto drag = [&](QPoint to) {
        const QPoint from = w.Text1->mapTo(&w, QPoint(14, 16));
        const QPoint past = w.Text1->mapTo(&w, to);
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        QTest::mouseMove(window, past);
        QCursor::setPos(window->mapToGlobal(past));
        QTest::qWait(500);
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

void TestForm1::commentCaretBlinks_data()
{
    QTest::addColumn<int>("flashTime");   // the platform's, in ms: the caret shown and hidden once
    QTest::newRow("no blinking") << 0;
    QTest::newRow("300 ms") << 300;
    QTest::newRow("700 ms") << 700;
}

void TestForm1::commentCaretBlinks()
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
    // What the box showed over `span` ms next to `before`, each look with when it came:
    // "caret at 0 ms, same at 150 ms, ...".
    using Looks = QList<std::pair<qint64, QLatin1String>>;
    const auto watch = [&](const QImage &before, int span) {
        Looks looks;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < span) {
            const QLatin1String now = look(before);
            if (looks.isEmpty() || looks.last().second != now)
                looks << std::pair(clock.elapsed(), now);
            QTest::qWait(5);
        }
        return looks;
    };
    const auto describe = [](const Looks &looks) {
        QStringList text;
        for (const auto &[at, seen] : looks)
            text << QStringLiteral("%1 at %2 ms").arg(seen).arg(at);
        return text.join(QStringLiteral(", "));
    };

    w.Text1->setFocus(Qt::TabFocusReason);
    const Looks focused = watch(plain, flashTime > 0 ? 3 * flashTime + flashTime / 4 : 600);
    if (flashTime == 0) {
        QVERIFY2(focused.size() == 1 && focused.first().second == u"caret", qPrintable(describe(focused)));
    } else {
        // Caret and none by turns from the focus on, each for half the flash time: six turns
        // at least, though a busy machine may make one a little late.
        QVERIFY2(focused.size() >= 6, qPrintable(describe(focused)));
        QList<qint64> turns;
        for (qsizetype i = 0; i < focused.size(); ++i) {
            QVERIFY2(focused[i].second == QLatin1String(i % 2 ? "same" : "caret"), qPrintable(describe(focused)));
            if (i > 0)
                turns << focused[i].first - focused[i - 1].first;
        }
        std::sort(turns.begin(), turns.end());
        const qint64 half = flashTime / 2;
        QVERIFY2(turns.first() >= half / 2 && turns[turns.size() / 2] >= half * 3 / 4
                     && turns[turns.size() / 2] <= half * 5 / 4,
                 qPrintable(describe(focused)));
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
        const Looks blinking = watch(selected, flashTime + flashTime / 4);
        QVERIFY2(blinking.size() >= 2, qPrintable(describe(blinking)));
        for (const auto &[at, seen] : blinking)
            QVERIFY2(seen != u"other", qPrintable(describe(blinking)));
    }

    // Without the focus the selection is kept but shows in no colours: the box as it was.
    w.HScroll1->setFocus(Qt::TabFocusReason);
    QVERIFY(w.Text1->textCursor().hasSelection());
    const Looks away = watch(plain, flashTime > 0 ? flashTime : 300);
    QVERIFY2(away.size() == 1 && away.first().second == u"same", qPrintable(describe(away)));
}

void TestForm1::commentMenu_data()
{
    QTest::addColumn<QString>("opener");
    QTest::newRow("right-click") << "right-click";
    QTest::newRow("menu key") << "menu key";
    QTest::newRow("shift+F10") << "shift+F10";
}

void TestForm1::commentMenu()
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
// there puts the caret before it. The character's selection is drawn over columns 1 + 8n to
// 8 + 8n.
static int beforeCharacter(int n)
{
    return 3 + 8 * n;
}

void TestForm1::commentLetsGoOfTheKeys_data()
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

void TestForm1::commentLetsGoOfTheKeys()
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

// The line of numberedLines() on the box's first line, read off `box`: from how far its ink
// reaches.
static int firstLineShown(const QImage &box)
{
    const QList<InkLine> ink = inkLines(box);
    if (ink.isEmpty())
        return -1;
    return qRound(((ink.first().right - 3) / 8.0 + 1) / 4) - 1;
}

void TestForm1::commentWheel_data()
{
    QTest::addColumn<int>("lines");               // the comment's; the box shows three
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
    QTest::newRow("a notch down") << 22 << 3 << text << QList<QPoint>{down} << none << false << 3 << QPoint();
    QTest::newRow("down, down, up") << 22 << 3 << text << QList<QPoint>{down, down, up} << none << false << 3 << QPoint();
    QTest::newRow("up at the first line") << 22 << 3 << text << QList<QPoint>{up} << none << false << 0 << QPoint();
    QTest::newRow("down past the last line") << 22 << 3 << text << QList<QPoint>(10, down) << none << false << 19 << QPoint();
    QTest::newRow("five lines a notch") << 22 << 5 << text << QList<QPoint>{down} << none << false << 5 << QPoint();
    QTest::newRow("parts of a notch add up") << 22 << 3 << text
                                             << QList<QPoint>{{0, -40}, {0, -40}, {0, -20}, {0, -20}} << none << false
                                             << 3 << QPoint();
    QTest::newRow("touchpad: by its pixels, 16 a line") << 22 << 3 << text << QList<QPoint>(4, {0, -12})
                                                       << QList<QPoint>(4, {0, -10}) << false << 2 << QPoint();
    QTest::newRow("touchpad both ways") << 22 << 3 << text << QList<QPoint>{{-18, -44}} << QList<QPoint>{{-15, -37}}
                                        << false << 2 << QPoint();
    QTest::newRow("over the frame") << 22 << 3 << frame << QList<QPoint>{down} << none << false << 3 << QPoint();
    QTest::newRow("shift: the map sideways") << 22 << 3 << text << QList<QPoint>{down} << none << true << 0
                                             << QPoint(-30, 0);
    QTest::newRow("a comment that fits") << 3 << 3 << text << QList<QPoint>{down} << none << false << 0 << QPoint(0, -30);
}

void TestForm1::commentWheel()
{
    // Over a comment longer than its box the wheel scrolls the comment by whole lines, the
    // platform's number a notch, parts of a notch and a touchpad's pixels adding up, and no
    // further than its first and last lines; the map stays, even at the ends. Shift+wheel, and
    // the wheel over a comment that fits, pan the map as anywhere else.
    QFETCH(int, lines);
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
    QCOMPARE(f.load("T\r\nsin,10000,-20000\r\nComentario," + numberedLines(lines)), 0);
    Form1 &w = *f.form;
    QCOMPARE(w.Text1->size(), QSize(737, 51));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(firstLineShown(w.Text1->grab().toImage()), 0);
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
    QCOMPARE(firstLineShown(w.Text1->grab().toImage()), firstLine);
    QCOMPARE(w.Picture1->pos() - mapAt, panned);
    // Below the box, the map as it was, or moved.
    const QRect strip(100, 200, 500, 100);
    QVERIFY2(w.grab().toImage().copy(strip) == before.copy(strip.translated(-panned)), "the map shows otherwise");
}

void TestForm1::commentPressInSelection()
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
            for (int x = 2 + 8 * n; x <= 7 + 8 * n; ++x)
                lit = lit || box.pixelColor(x, y) == highlight;
        cells += lit ? u'x' : u'.';
    }
    QCOMPARE(cells, QStringLiteral("...........xxxxx............."));
}

void TestForm1::captionAndView()
{
    FormFixture f;
    QCOMPARE(f.load("Lobo gris\r\nTotal,3\r\nRespawn,10 min\r\nsin,0,0\r\n"), 0);
    Form1 &w = *f.form;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowHandle()->title(), QStringLiteral("Lobo gris   ( Total = 3 )   ( Respawn = 10 min )"));
    QVERIFY(w.Picture1->isVisibleTo(&w));
    QCOMPARE(w.Picture1->size(), QSize(1808, 2616));
    QCOMPARE(w.HScroll1->maximum(), 1057);
    QCOMPARE(w.VScroll1->maximum(), 2120);
    QCOMPARE(w.HScroll1->value(), 274);
    QCOMPARE(w.VScroll1->value(), 1052);
    QCOMPARE(w.Picture1->pos(), QPoint(-274, -1052));
    QCOMPARE(w.state().Dragging, qint16(0));
    QVERIFY(!w.Text1->isVisible());
}

void TestForm1::captionAsRead_data()
{
    QTest::addColumn<QByteArray>("graph");
    QTest::addColumn<QString>("caption");
    QTest::newRow("plain") << QByteArray("Lobo gris\r\nTotal,3\r\nsin,0,0") << "Lobo gris   ( Total = 3 )";
    QTest::newRow("[*] in the title") << QByteArray("Lobo [*] gris\r\nsin,0,0") << "Lobo [*] gris";
    QTest::newRow("[*] everywhere") << QByteArray("[*]\r\nTotal,[*][*]\r\nRespawn,x[*]y[*][*][*]\r\nsin,0,0")
                                    << "[*]   ( Total = [*][*] )   ( Respawn = x[*]y[*][*][*] )";
    QTest::newRow("near misses") << QByteArray("[*] [* ] [[*]]") << "[*] [* ] [[*]]";
}

void TestForm1::captionAsRead()
{
    QFETCH(QByteArray, graph);
    QFETCH(QString, caption);
    FormFixture f;
    QCOMPARE(f.load(graph), 0);
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    // What the window system is given, not the widget's own property.
    QCOMPARE(f.form->windowHandle()->title(), caption);
}

void TestForm1::noDataRecord()
{
    FormFixture f;
    QCOMPARE(f.load("Only a title"), 0);
    Form1 &w = *f.form;
    QCOMPARE(w.windowTitle(), QStringLiteral("Only a title"));
    QVERIFY(!w.Picture1->isVisibleTo(&w));
    QCOMPARE(w.HScroll1->maximum(), 1642);
    QCOMPARE(w.HScroll1->value(), 1642);
    QCOMPARE(w.VScroll1->value(), 1476);
    QCOMPARE(w.state().MapWidth, qint16(0));

    FormFixture empty;
    QCOMPARE(empty.load(QByteArray("")), 0);
    QCOMPARE(empty.form->windowTitle(), QStringLiteral("Vornex Map"));
}

void TestForm1::markerPixels()
{
    // World (0, 0) is map pixel (658, 1308). The emphasised marker's arms are red, its ring
    // green; the map elsewhere keeps its own colours.
    FormFixture f;
    QCOMPARE(f.load("T\r\nTotal,1\r\nsin,0,0\r\nany,-100000,-100000,-90000,-100000,-90000,-90000,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"), 0);
    const QImage &map = f.form->Picture1->image();
    const QRgb red = qRgb(255, 0, 0);
    const QRgb green = qRgb(0, 255, 0);
    for (int dx = -6; dx <= 6; ++dx)
        QCOMPARE(map.pixel(658 + dx, 1308), red);
    for (int dy = -6; dy <= 6; ++dy)
        QCOMPARE(map.pixel(658, 1308 + dy), red);
    QCOMPARE(map.pixel(658 + 7, 1308), green);   // the ring at radius 7
    QCOMPARE(map.pixel(658, 1308 - 7), green);
    QVERIFY(map.pixel(658 + 3, 1308 + 3) != red);
    // The outline's first edge runs along world Y -100000 (map row 809).
    QCOMPARE(map.pixel(160, 809), green);
    // The pane paints what its image holds.
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    const QImage shown = f.form->grab().toImage();
    const QPoint at = f.form->Picture1->mapTo(f.form.get(), QPoint(160, 809));
    QCOMPARE(at, QPoint(160 - f.form->HScroll1->value(), 809 - f.form->VScroll1->value()));
    QCOMPARE(shown.pixel(at), green);
}

void TestForm1::outlineVertices_data()
{
    // World vertices of one outline, in drawing order.
    QTest::addColumn<QList<QPointF>>("vertices");
    // A vertex from the fourth on ends the outline where its X is 0: none of these is.
    const QList<QPointF> square{{10000, 0}, {30000, 0}, {30000, 20000}, {10000, 20000}};
    QList<QPointF> anticlockwise = square;
    std::reverse(anticlockwise.begin(), anticlockwise.end());
    QTest::newRow("square, clockwise") << square;
    QTest::newRow("square, anticlockwise") << anticlockwise;
    QTest::newRow("triangle, up and left") << QList<QPointF>{{30000, 30000}, {0, 10000}, {-20000, 40000}};
    QTest::newRow("three zero-length edges") << QList<QPointF>{{0, 0}, {0, 0}, {0, 0}};
    QTest::newRow("fourteen vertices")
        << QList<QPointF>{{0, 0}, {5000, -8000}, {10000, -16000}, {15000, -8000}, {20000, 0}, {25000, 8000},
                          {30000, 16000}, {25000, 24000}, {20000, 32000}, {15000, 24000}, {10000, 16000},
                          {5000, 8000}, {2500, 4000}, {1000, 2000}};
}

void TestForm1::outlineVertices()
{
    // Every edge sets its first end point, whichever way it runs: each vertex is on the map.
    QFETCH(QList<QPointF>, vertices);
    QByteArray line("any");
    for (int n = 0; n < 14; ++n) {
        const QPointF v = n < vertices.size() ? vertices[n] : QPointF();
        line += "," + QByteArray::number(v.x()) + "," + QByteArray::number(v.y());
    }
    FormFixture f;
    QCOMPARE(f.load("T\r\n" + line), 0);
    Form1 &w = *f.form;
    MapGeometry geometry;
    geometry.setMapConstants();
    // The first vertex in view, whatever the centring made of the outline.
    geometry.MapWorldX(vertices.first().x());
    geometry.MapWorldY(vertices.first().y());
    w.HScroll1->setValue(geometry.PixelX - WindowDesign::VisibleWidth / 2);
    w.VScroll1->setValue(geometry.PixelY - WindowDesign::VisibleHeight / 2);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage shown = w.grab().toImage();
    for (const QPointF &v : vertices) {
        geometry.MapWorldX(v.x());
        geometry.MapWorldY(v.y());
        const QPoint at(geometry.PixelX, geometry.PixelY);
        QVERIFY2(w.Picture1->image().pixel(at) == qRgb(0, 255, 0),
                 qPrintable(QStringLiteral("vertex %1,%2").arg(at.x()).arg(at.y())));
        const QPoint onWindow = w.Picture1->mapTo(&w, at);
        if (QRect(0, 0, WindowDesign::VisibleWidth, WindowDesign::VisibleHeight).contains(onWindow))
            QCOMPARE(shown.pixel(onWindow), qRgb(0, 255, 0));
    }
}

void TestForm1::launchMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList{};
    QTest::newRow("other case") << QStringList{"Vornex2"};
    QTest::newRow("trailing blank") << QStringList{"vornex2 "};
    QTest::newRow("extra argument") << QStringList{"vornex2", "x"};
}

void TestForm1::launchMessage()
{
    QFETCH(QStringList, arguments);
    FormFixture f;
    // No graph.txt at all: the launch check comes first.
    QCOMPARE(f.load(QByteArray(), arguments), 2);
    QCOMPARE(f.reporter.launchMessages,
             QStringList{"Debe ejecutar el programa desde el archivo Vornex2.exe\n"
                         "La funcion del mapa se accede desde el boton 'Mapa' en la solapa 'NPC'"});
    QVERIFY(f.reporter.errors.isEmpty());
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Vornex Map"));
}

void TestForm1::startsAsTheViewer_data()
{
    // Start-up as the viewer runs it, the map decoded on its own thread meanwhile: the map's
    // own error comes before the launch message and before the spawn's error.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("graph");
    QTest::addColumn<bool>("mapFails");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("report");   // the one box shown; empty: none
    const QStringList browser{QStringLiteral("vornex2")};
    const QString mapError = QStringLiteral("Bad picture: the world map cannot be decoded");
    const QString launch = QStringLiteral("Debe ejecutar el programa desde el archivo Vornex2.exe\n"
                                          "La funcion del mapa se accede desde el boton 'Mapa' en la solapa 'NPC'");
    QTest::newRow("spawn shown") << browser << QByteArray("T\r\nsin,10000,-20000\r\n") << false << 0 << QString();
    QTest::newRow("launch message") << QStringList() << QByteArray() << false << 2 << launch;
    QTest::newRow("spawn error") << browser << QByteArray("T\r\nsin,1,x") << false << 1
                                 << "Type mismatch: graph.txt line 2, field 2 \"x\" is not a number";
    QTest::newRow("map error before the launch message") << QStringList() << QByteArray() << true << 1 << mapError;
    QTest::newRow("map error before the spawn's") << browser << QByteArray("T\r\nsin,1,x") << true << 1 << mapError;
}

void TestForm1::startsAsTheViewer()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, graph);
    QFETCH(bool, mapFails);
    QFETCH(int, status);
    QFETCH(QString, report);
    FormFixture f;
    WorldMapDecoding decoding;
    const auto map = [&] {
        QImage decoded = decoding.take();
        if (mapFails)
            throw SpawnError(ErrorKind::BadPicture, QStringLiteral("cannot be decoded"), QStringLiteral("the world map"));
        return decoded;
    };
    QCOMPARE(f.load(graph, arguments, nullptr, map), status);
    const QStringList shown = f.reporter.launchMessages + f.reporter.errors;
    QCOMPARE(shown.size(), report.isEmpty() ? 0 : 1);
    if (!report.isEmpty())
        QVERIFY2(shown[0].startsWith(report), qPrintable(shown[0]));
    if (status != 0)
        return;
    // The map under the spawn is the one decoded on the thread, with the spawn's marker.
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    QCOMPARE(f.form->Picture1->image().size(), QSize(MapPixelWidth, MapPixelHeight));
    QCOMPARE(f.form->Picture1->image().pixel(708 - 3, 1208), qRgb(0, 255, 0));
    QCOMPARE(QApplication::windowIcon().cacheKey(), f.form->windowIcon().cacheKey());
    QVERIFY(!QApplication::windowIcon().isNull());
}

void TestForm1::startupErrors_data()
{
    QTest::addColumn<QByteArray>("graph");
    QTest::addColumn<QString>("report");
    QTest::newRow("missing") << QByteArray() << "File not found: cannot find %1/graph.txt";
    QTest::newRow("type mismatch") << QByteArray("T\r\nsin,1,2\r\nsin,1,2\r\nsin,10,12abc")
                                   << "Type mismatch: graph.txt line 4, field 2 \"12abc\" is not a number";
    QTest::newRow("empty line") << QByteArray("T\r\n\r\n") << "Subscript out of range: graph.txt line 2 is empty, field 0 is needed";
    QTest::newRow("overflow") << QByteArray("T\r\nsin,0,7000000")
                              << "Overflow: graph.txt line 2, field 2 \"7000000\" gives map row 36235.3681641, outside -32768..32767";
}

void TestForm1::startupErrors()
{
    QFETCH(QByteArray, graph);
    QFETCH(QString, report);
    FormFixture f;
    QCOMPARE(f.load(graph), 1);
    QCOMPARE(f.reporter.errors, QStringList{QDir::toNativeSeparators(report.arg(f.folder.path()))});
    QVERIFY(!f.form->isVisible());
}

void TestForm1::stretchedWindow()
{
    // A window manager may make the window larger than its fixed size: the added area shows
    // the window's background alone, and the map only inside the bars.
    FormFixture f;
    QCOMPARE(f.load("T\r\nsin,10000,-20000\r\n"), 0);
    Form1 &w = *f.form;
    w.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w.resize(1100, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage shot = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(1100, 800));
    const QRgb background = w.palette().color(QPalette::Window).rgb();
    const qreal scale = shot.devicePixelRatio();
    for (int y = 0; y < 800; y += 7)
        for (int x = 0; x < 1100; x += 7)
            if (x >= 769 || y >= 514)
                QCOMPARE(shot.pixel(int(x * scale), int(y * scale)), background);
    // The map still shows where it did.
    QCOMPARE(w.Picture1->image().pixel(708 - 3, 1208), qRgb(0, 255, 0));
    QCOMPARE(shot.pixel(int((384 - 3) * scale), int(256 * scale)), qRgb(0, 255, 0));

    // A tile's bars still reach its last column and row: End on a 2000 by 1000 tile whose
    // last 40 columns and rows are blue shows them in the columns and rows before the bars.
    QVERIFY(QDir::setCurrent(f.folder.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("maps")));
    QImage tile(2000, 1000, QImage::Format_RGB32);
    tile.fill(QColor(128, 128, 128));
    QPainter(&tile).fillRect(1960, 0, 40, 1000, Qt::blue);
    QPainter(&tile).fillRect(0, 960, 2000, 40, Qt::blue);
    QVERIFY(tile.save(QStringLiteral("maps/20_17.jpg"), "JPEG", 95));
    QTest::mouseClick(w.windowHandle(), Qt::RightButton, {}, w.Picture1->mapTo(&w, QPoint(800, 1300)));
    QVERIFY(w.Picture2->isVisible());
    for (QScrollBar *bar : {w.HScroll2, w.VScroll2}) {
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_End);
    }
    const QImage end = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto blue = [&](int x, int y) {
        const QColor c = end.pixelColor(int((x + 0.5) * scale), int((y + 0.5) * scale));
        return c.blue() > 200 && c.red() < 60 && c.green() < 60;
    };
    int blueColumns = 0, blueRows = 0;
    for (int x = 700; x < 752; ++x)
        blueColumns += blue(x, 200);
    for (int y = 440; y < 496; ++y)
        blueRows += blue(200, y);
    // Window columns 711 to 750 and rows 456 to 495, give or take the picture's compression at
    // the edge; the bar's maximum counts a row more than navigation's visible area.
    QVERIFY2(blueColumns >= 39 && blueRows >= 39, qPrintable(QStringLiteral("%1 columns, %2 rows").arg(blueColumns).arg(blueRows)));
    QVERIFY(blue(750, 200) && !blue(709, 200) && blue(200, 495) && !blue(200, 454));
}

void TestForm1::spawnNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "a named pipe";
    QTest::newRow("endless device") << "a device";
}

void TestForm1::spawnNotAFile()
{
    // Opening a pipe waits for a writer and a device may never end: neither is read, and
    // start-up reports what it found instead.
    QFETCH(QString, kind);
    FormFixture f;
    const QString graph = f.folder.filePath(QStringLiteral("graph.txt"));
    if (kind == u"a named pipe") {
        if (QProcess::execute(QStringLiteral("mkfifo"), {graph}) != 0)
            QSKIP("no named pipes here");
    } else if (!QFile::exists(QStringLiteral("/dev/zero")) || !QFile::link(QStringLiteral("/dev/zero"), graph)) {
        QSKIP("no /dev/zero to link to here");
    }
    QCOMPARE(f.load(QByteArray()), 1);
    QCOMPARE(f.reporter.errors,
             QStringList{QStringLiteral("File access error: cannot read %1 (it is %2, not a file)").arg(QDir::toNativeSeparators(graph), kind)});
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
