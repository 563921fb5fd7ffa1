#pragma once

#include <QFont>
#include <QString>

// The fonts the program carries inside itself, so its text reads the same on every machine.
// Registers them once; safe to call again.
void loadEmbeddedFonts();

// The comment box's fixed-pitch family (8-pixel characters at 13 pixels).
QString commentFontFamily();
// The hint box's family.
QString hintFontFamily();
// The hint box's font: 9 pixels, fully hinted.
QFont hintFont();
