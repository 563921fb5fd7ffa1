#pragma once

#include <QPoint>

#include <cstdlib>

// Calls `plot` for each pixel of the straight line from `from` to `to` (pane pixels): the
// first end point is set, the second is left out, as the panes' line has always been. So a
// closed outline sets each vertex once, as the first end point of the edge leaving it, and
// a marker's arm from 4 before to 5 past the point covers 4 pixels on either side of it.
template <typename Plot>
void forEachLinePixel(QPoint from, QPoint to, Plot &&plot)
{
    const int dx = std::abs(to.x() - from.x());
    const int dy = -std::abs(to.y() - from.y());
    const int stepX = from.x() < to.x() ? 1 : -1;
    const int stepY = from.y() < to.y() ? 1 : -1;
    int error = dx + dy;
    int x = from.x();
    int y = from.y();
    while (x != to.x() || y != to.y()) {
        plot(x, y);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y += stepY;
        }
    }
}
