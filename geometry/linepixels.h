#pragma once

#include <QPoint>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace linepixels_detail {

// The pixels of a 1-pixel line from `a` to `b` as Qt's aliased cosmetic line sets them, from
// the end with the smaller coordinate along the line's run, that end included, the other left
// out: the same fixed-point steps, so the pixels between the ends are the same.
inline void qtRun(QPoint a, QPoint b, std::vector<QPoint> &pixels)
{
    qint64 x1 = qint64(a.x()) * 64, y1 = qint64(a.y()) * 64;
    qint64 x2 = qint64(b.x()) * 64, y2 = qint64(b.y()) * 64;
    const qint64 dx = qAbs(x2 - x1), dy = qAbs(y2 - y1);
    if (dx < dy) {
        if (y1 > y2) {
            std::swap(y1, y2);
            std::swap(x1, x2);
        }
        const qint64 xinc = (x2 - x1) * 65536 / (y2 - y1);
        qint64 x = x1 * 1024;
        qint64 y = (y1 + 32) >> 6;
        const qint64 ys = (y2 + 32) >> 6;
        x += (y * 64 + (xinc > 0 ? 32 : 0) - y1) * xinc >> 6;
        for (; y < ys; ++y, x += xinc)
            pixels.emplace_back(int(x >> 16), int(y));
    } else if (dx != 0) {
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const qint64 yinc = (y2 - y1) * 65536 / (x2 - x1);
        qint64 y = y1 * 1024;
        qint64 x = (x1 + 32) >> 6;
        const qint64 xs = (x2 + 32) >> 6;
        y += (x * 64 + (yinc > 0 ? 32 : 0) - x1) * yinc >> 6;
        for (; x < xs; ++x, y += yinc)
            pixels.emplace_back(int(x), int(y >> 16));
    }
}

} // namespace linepixels_detail

// Calls `plot` for each pixel of the straight line from `from` to `to` (pane pixels, or a
// scaled screen's, where the panes draw their shapes again), first end first. The first end
// point is set and the second left out, whichever way the line runs, so a closed outline sets
// each vertex, as the first end point of the edge leaving it, and a marker's arm from 4 before
// to 5 past the point covers 4 pixels on either side of it. The pixels between are those of
// Qt's own 1-pixel line, which the panes have always drawn; only a line drawn leftwards or
// upwards differs from it, at its two ends. A line whose ends meet is its first end point
// alone, set like any other.
template <typename Plot>
void forEachLinePixel(QPoint from, QPoint to, Plot &&plot)
{
    if (from == to) {
        plot(from.x(), from.y());
        return;
    }
    std::vector<QPoint> run;
    linepixels_detail::qtRun(from, to, run);
    // Qt's run starts at the end with the smaller coordinate along the line.
    const bool major = qAbs(to.x() - from.x()) < qAbs(to.y() - from.y());
    const bool backwards = major ? from.y() > to.y() : from.x() > to.x();
    if (!backwards) {
        for (const QPoint &p : run)
            plot(p.x(), p.y());
        return;
    }
    plot(from.x(), from.y());
    for (auto it = run.rbegin(); it + 1 < run.rend(); ++it)
        plot(it->x(), it->y());
}
