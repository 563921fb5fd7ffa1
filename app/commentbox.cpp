#include "commentbox.h"

#include "fonts.h"

#include <QTextDocument>

CommentBox::CommentBox(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    QFont fixed(commentFontFamily());
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPixelSize(13);
    fixed.setWeight(QFont::Normal);
    // Full hinting gives the whole 8-pixel advance that the box widths are made for.
    fixed.setHintingPreference(QFont::PreferFullHinting);
    setFont(fixed);
    // One pixel of frame and two of margin on each side: 91 characters fit in 8 x 91 + 9.
    // Above the text the margin is one pixel only, so a single line fits the 19-pixel box
    // with its descenders clear of the frame; beside it the second pixel is a viewport
    // margin, filled with the box's own background.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    document()->setDocumentMargin(1);
    setViewportMargins(1, 0, 1, 0);
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::WindowText);   // the frame keeps its colour
    setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}
