#pragma once

#include <QPoint>

// Where spawn shapes go: a pane's image in the window, a recorder in tests. Coordinates are
// the pane's pixels; colours are 0xBBGGRR (255 is red, 65280 green). Lines are 1 pixel,
// solid, not antialiased; circles are not filled.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void drawLine(QPoint from, QPoint to, int colour) = 0;
    virtual void drawCircle(QPoint centre, int radius, int colour) = 0;
    // The shapes drawn between these two calls make one point marker around `centre`; a pane
    // on a scaled screen keeps them together so that every marker looks the same.
    virtual void beginMarker(QPoint centre) { (void)centre; }
    virtual void endMarker() {}
};
