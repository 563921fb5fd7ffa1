/*
 * Each drawLine and drawCircle call is kept as one string in `shapes`, so a test can compare what
 * was drawn as a plain list; the colour is printed as its integer value.
 */
#pragma once

#include "geometry/canvas.h"

#include <QList>
#include <QString>

// Records every shape as text, in drawing order: "line 650,1308 659,1308 65280".
class RecordingCanvas : public Canvas {
public:
    void drawLine(QPoint from, QPoint to, int colour) override
    {
        shapes << QStringLiteral("line %1,%2 %3,%4 %5").arg(from.x()).arg(from.y()).arg(to.x()).arg(to.y()).arg(colour);
    }
    void drawCircle(QPoint centre, int radius, int colour) override
    {
        shapes << QStringLiteral("circle %1,%2 r%3 %4").arg(centre.x()).arg(centre.y()).arg(radius).arg(colour);
    }
    QStringList shapes;
};
