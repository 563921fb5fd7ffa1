#include "commentbox.h"

#include "boxframe.h"
#include "fonts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>

namespace {

// The keys that ask for a context menu, which the window also takes for its keyboard zoom.
bool isMenuKey(const QKeyEvent &key)
{
    return (key.key() == Qt::Key_Menu && key.modifiers() == Qt::NoModifier)
        || (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
}

} // namespace

CommentBox::CommentBox(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // The user can select but not change the text; the caret shows where the keys select from.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    fitFontToScreen();
    // One pixel of frame and two of margin on each side: 91 characters fit in 8 x 91 + 9.
    // Above the text the margin is one pixel only, so a single line fits the 19-pixel box
    // with its descenders clear of the frame; beside it the second pixel is a viewport
    // margin, filled with the box's own background. The frame's unit is kept free by the
    // box's layout; the frame itself is painted over the text area.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    new BoxFrame(palette().color(QPalette::Active, QPalette::WindowText), this);
    document()->setDocumentMargin(1);
    setViewportMargins(1, 0, 1, 0);
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::WindowText);   // the frame keeps its colour
    setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The edit control reckons the lines it can show with a margin below them as well, a pixel
    // the box has no room for: it would scroll one line more than the text needs, to a blank
    // line, or away a comment that fits. Whenever it sets the range, the range is cut back.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &CommentBox::keepLastLineDown);
    // The edit control works each scroll out from the one before, cutting off what its lines'
    // text is short of a whole pixel: scrolled back up (by the wheel, the keys, a drag), the
    // lines stood a pixel higher than scrolled down to the same line, or at rest.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &, int scrolled) {
        if (scrolled != 0)
            scrollAfresh();
    });
    // The edit control blinks its caret only where the text can be changed; the platforms' own
    // read-only boxes blink it too, at the rate the user set, and show it at once where it moves.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CommentBox::restartBlinking);
    connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this, &CommentBox::restartBlinking);
    // A right-click opens the edit control's own menu: Copy and Select All, as in any read-only
    // text box. So do the menu keys, while the box has the focus (see event()).
    // The platform's read-only box takes no text dropped on it, and lets none be dragged out
    // (see mousePressEvent()). The viewport follows the box.
    setAcceptDrops(false);
    paintSelection();
}

void CommentBox::setComment(QString comment)
{
    // The box's size counts a line feed or a tab as one character on the line, as the
    // browser's own boxes show them: not a line break, nor a jump to a tab stop.
    comment.replace(u'\n', u' ');
    comment.replace(u'\t', u' ');
    setPlainText(comment);
}

// Lines are wrapped to the box, so nothing is ever out of sight sideways: whatever a
// selection dragged past the edge scrolled is put back, and the first column stays beside the
// frame.
bool CommentBox::event(QEvent *event)
{
    // The window zooms with the menu keys everywhere but here, where they open the box's menu.
    if (event->type() == QEvent::ShortcutOverride && isMenuKey(*static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    // Qt tells every widget of a window that has moved to another screen, whose scale may differ.
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show)
        fitFontToScreen();
    const bool handled = QPlainTextEdit::event(event);
    keepFirstColumn();
    return handled;
}

bool CommentBox::viewportEvent(QEvent *event)
{
    const bool handled = QPlainTextEdit::viewportEvent(event);
    keepFirstColumn();
    return handled;
}

void CommentBox::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    // Whoever sets the box's colours, the selection keeps to the focus in them.
    if (event->type() == QEvent::PaletteChange && !m_paintingSelection)
        paintSelection();
}

bool CommentBox::scrollByWheel(const QWheelEvent &wheel)
{
    QScrollBar *lines = verticalScrollBar();
    if (lines->maximum() == 0 || (wheel.modifiers() & Qt::ShiftModifier))
        return false;
    // Whole lines, within the range keepLastLineDown() leaves. What falls short of a line adds
    // up with the next turn the same way; a turn the other way starts afresh. A touchpad
    // moves by its own distance; a sideways turn has nowhere to go.
    const auto turnedBack = [](auto kept, auto turn) { return (kept > 0 && turn < 0) || (kept < 0 && turn > 0); };
    int steps = 0;
    if (!wheel.pixelDelta().isNull()) {
        const int pixels = wheel.pixelDelta().y();
        if (turnedBack(m_wheelPixels, pixels))
            m_wheelPixels = 0;
        m_wheelPixels += pixels;
        steps = int(m_wheelPixels / lineHeight());
        m_wheelPixels -= steps * lineHeight();
    } else {
        // A notch (120) is the platform's number of lines.
        const int angle = wheel.angleDelta().y() * QApplication::wheelScrollLines();
        if (turnedBack(m_wheelAngle, angle))
            m_wheelAngle = 0;
        m_wheelAngle += angle;
        steps = m_wheelAngle / 120;
        m_wheelAngle -= steps * 120;
    }
    lines->setValue(lines->value() - steps);
    return true;
}

void CommentBox::mousePressEvent(QMouseEvent *event)
{
    // The edit control takes a press inside the selection for the start of a drag of the
    // text; in the platform's box it starts a new selection there, as anywhere else. Shift
    // still extends the selection.
    if (event->button() == Qt::LeftButton && event->modifiers() != Qt::ShiftModifier && textCursor().hasSelection())
        setTextCursor(cursorForPosition(event->position().toPoint()));
    QPlainTextEdit::mousePressEvent(event);
}

void CommentBox::keyPressEvent(QKeyEvent *event)
{
    if (!isMenuKey(*event)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Where the window system sends no menu request for the key (Shift+F10 on X, say), the
    // box makes its own; the menu opens at the caret.
    const QPoint caret = cursorRect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, caret, viewport()->mapToGlobal(caret), event->modifiers());
    contextMenuEvent(&request);
}

void CommentBox::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    showSelection(true);
    m_caretHidden = false;
    restartBlinking();
}

void CommentBox::focusOutEvent(QFocusEvent *event)
{
    m_blink.stop();
    m_caretHidden = false;
    // The platform's box hides its selection without the focus (a click on the map, another
    // window); its own menu leaves it the focus there.
    if (event->reason() != Qt::PopupFocusReason)
        showSelection(false);
    QPlainTextEdit::focusOutEvent(event);
}

void CommentBox::showSelection(bool shown)
{
    m_selectionShown = shown;
    paintSelection();
}

void CommentBox::paintSelection()
{
    // The edit control paints a selection in the colours of a box without the focus while it
    // takes itself for one: with the focus while its caret is hidden (see showCaret()), where
    // they must be the focused colours, and without the focus, where it must not show at all.
    // Without a brush, the text is drawn as the rest.
    QPalette colours = palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setBrush(QPalette::Inactive, role, m_selectionShown ? colours.brush(QPalette::Active, role) : QBrush());
    m_paintingSelection = true;
    setPalette(colours);
    m_paintingSelection = false;
}

void CommentBox::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blink.timerId())
        showCaret(m_caretHidden);
    else
        QPlainTextEdit::timerEvent(event);
}

void CommentBox::restartBlinking()
{
    if (!hasFocus())
        return;
    showCaret(true);
    // Half the flash time shown, half hidden; no flash time, a caret that does not blink.
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (flashTime >= 2)
        m_blink.start(flashTime / 2, this);
    else
        m_blink.stop();
}

void CommentBox::showCaret(bool shown)
{
    if (m_caretHidden != shown)
        return;
    m_caretHidden = !shown;
    // The edit control draws its caret while it has the focus and none without: told that the
    // focus came or went, it shows or hides the caret, whatever the screen's scale. The box
    // itself keeps the focus.
    QFocusEvent change(shown ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
    if (shown)
        QPlainTextEdit::focusInEvent(&change);
    else
        QPlainTextEdit::focusOutEvent(&change);
}

void CommentBox::fitFontToScreen()
{
    const QFont fitting = commentFont(devicePixelRatio());
    if (font() != fitting)
        setFont(fitting);
}

qreal CommentBox::lineHeight() const
{
    // All lines are alike: one font, one line height.
    const QTextLayout *layout = document()->firstBlock().layout();
    return layout && layout->lineCount() > 0 ? layout->lineAt(0).height() : QFontMetricsF(font()).lineSpacing();
}

void CommentBox::keepLastLineDown()
{
    const int shown = int((viewport()->height() - document()->documentMargin()) / lineHeight());
    const int last = qMax(0, document()->lineCount() - shown);
    if (verticalScrollBar()->maximum() > last)
        verticalScrollBar()->setMaximum(last);
}

void CommentBox::scrollAfresh()
{
    QScrollBar *lines = verticalScrollBar();
    const int line = lines->value();
    if (m_scrollingAfresh || line == 0)
        return;
    m_scrollingAfresh = true;
    // Unseen, the edit control goes to the first line without working a scroll out; from
    // there it scrolls to the line as it does from rest. The box is painted afresh.
    viewport()->setUpdatesEnabled(false);
    lines->setValue(0);
    viewport()->setUpdatesEnabled(true);
    lines->setValue(line);
    m_scrollingAfresh = false;
}

void CommentBox::keepFirstColumn()
{
    if (horizontalScrollBar()->value() != 0)
        horizontalScrollBar()->setValue(0);
}
