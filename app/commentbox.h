#pragma once

#include <QPlainTextEdit>

// The comment box: read-only, multi-line, in a fixed-pitch font whose characters are 8 pixels
// wide, so that start-up can size it from the comment's length. As a multi-line edit control
// of the browser's platform: a caret while it has the focus, selection by the mouse and the
// keys, and text that scrolls by whole lines to follow the caret and the selection.
class CommentBox : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CommentBox(QWidget *parent = nullptr);

    // Shows `comment` on the lines its length was sized for.
    void setComment(QString comment);

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void keepFirstColumn();
    // Lets the text scroll no further than its last line on the box's last line.
    void keepLastLineDown();
    // The font for the screen the box is on (see commentFont()).
    void fitFontToScreen();
};
