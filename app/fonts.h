#pragma once

#include <QFont>
#include <QString>

class QPainter;
class QRect;

// The fonts the program carries inside itself, so its text reads the same on every machine.
// Registers them once; safe to call again.
void loadEmbeddedFonts();


// The comment box's font (DejaVu Sans Mono, 8-pixel characters at 13 pixels) on a screen of `ratio` device pixels to a pixel: on a plain screen
// fully hinted, which gives the whole 8-pixel advance; on a scaled one hinted only
// vertically, so that each character keeps its place to a fraction of a device pixel, and
// spaced to the same 8 pixels, so that the lines break where they do at 100%.
QFont commentFont(qreal ratio);
// The hint box's font: DejaVu Sans, 9 pixels, fully hinted.
QFont hintFont();

// Draws `text` in `font` on one line in `box`, from its left edge and centred up and down, as
// QPainter::drawText() does on a plain screen. On a scaled screen each glyph stands where it
// stands at 100%, scaled, and is drawn without horizontal hinting: hinted at the scaled size,
// glyphs snap to whole device pixels one by one and the spacing of a small font goes uneven
// ("Zoo m In" at 125%).
void drawLineSpacedAsAt100(QPainter &painter, const QRect &box, const QString &text, const QFont &font);
