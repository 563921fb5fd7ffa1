#pragma once

#include <QBasicTimer>
#include <QPlainTextEdit>

class QWheelEvent;

// The comment box: read-only, multi-line, in a fixed-pitch font whose characters are 8 pixels
// wide, so that start-up can size it from the comment's length. As a multi-line edit control
// of the browser's platform: a caret that blinks while it has the focus, selection by the
// mouse and the keys, shown only while it has the focus, text that scrolls by whole lines to
// follow the caret, the selection and the wheel, a menu to copy the text, and no dragging of
// text out of it or into it.
class CommentBox : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CommentBox(QWidget *parent = nullptr);

    // Shows `comment` on the lines its length was sized for.
    void setComment(QString comment);
    // Scrolls by whole lines for a turn of the wheel or the touchpad over the box; false, and
    // nothing done, where the turn is the map's: the comment fits the box, or Shift turns the
    // wheel sideways.
    bool scrollByWheel(const QWheelEvent &wheel);

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void keepFirstColumn();
    // The height of a line of text, in window pixels.
    qreal lineHeight() const;
    // Lets the text scroll no further than its last line on the box's last line.
    void keepLastLineDown();
    // Scrolls once more to the line the text has scrolled to, from the first line, where the
    // lines stand as they do at rest.
    void scrollAfresh();
    // The font for the screen the box is on (see commentFont()).
    void fitFontToScreen();
    // Shows the caret and starts its blinking afresh while the box has the focus.
    void restartBlinking();
    void showCaret(bool shown);
    // Paints a selection in the focused colours, or not at all (see paintSelection()).
    void showSelection(bool shown);
    void paintSelection();

    QBasicTimer m_blink;
    bool m_caretHidden = false;
    bool m_selectionShown = false;
    bool m_paintingSelection = false;   // paintSelection() sets the palette
    bool m_scrollingAfresh = false;     // scrollAfresh() scrolls
    // What the wheel or the touchpad turned short of a line: the angle times the lines a
    // notch, and window pixels.
    int m_wheelAngle = 0;
    qreal m_wheelPixels = 0;
};
