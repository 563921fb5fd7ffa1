#include "hintbox.h"

#include "boxframe.h"
#include "fonts.h"

#include <QPainter>

HintBox::HintBox(const QString &text, QWidget *parent)
    : QLineEdit(text, parent)
{
    setReadOnly(true);
    setEnabled(false);
    setFrame(false);
    // The longest hint, "Zoom Out ( click derecho )", is 122 pixels wide in this font, so it
    // fits the 129-pixel box with its frame and margins.
    setFont(hintFont());
}

void HintBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect box = rect();
    painter.fillRect(box, palette().color(QPalette::Active, QPalette::Base));
    paintBoxFrame(painter, *this, palette().color(QPalette::Active, QPalette::Mid));
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    drawLineSpacedAsAt100(painter, box.adjusted(TextLeft, 1, -1, -1), text(), font());
}
