#pragma once

#include "linepixels.h"
#include "shapelist.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRgb>

#include <utility>
#include <vector>

// The pixels of the shapes a pane shows: on its picture at 100%, and on the device pixels of
// a scaled screen. No widgets: a pane paints what these give.

// A colour written 0xBBGGRR as the pixel it paints.
QRgb fromBgr(int colour);

// The pixels of Qt's 1-pixel ring of `radius` around (0, 0), as the panes have always drawn it.
const QList<QPoint> &ringPixels(int radius);

// Calls plot(x, y) for every pane pixel `shape` sets on the picture at 100%.
template<typename Plot>
void forEachShapePixel(const PaneShape &shape, Plot &&plot)
{
    if (shape.kind == PaneShape::Circle) {
        for (const QPoint &p : ringPixels(shape.radius))
            plot(shape.from.x() + p.x(), shape.from.y() + p.y());
        return;
    }
    // Qt's own 1-pixel line leaves out whichever end has the larger coordinate, so an edge
    // drawn leftwards or upwards would lose its first end point: the pixels are ours.
    forEachLinePixel(shape.from, shape.to, plot);
}

// Device pixels [first, last) of pane pixel `at` at `scale`, the pane's pixel 0 starting at
// device position `offset` (where the pane stands in the window): the device pixels that the
// map's pixel `at` is drawn on.
std::pair<int, int> deviceCell(int at, qreal scale, qreal offset);

// The shapes over `area` (pane pixels) at device scale `scale`, as a transparent picture of
// device pixels whose top-left pixel is that of pane pixel area.topLeft(). Every line is one
// unbroken run of device pixels at any slope, max(1, round(scale)) wide across its run
// wherever it falls, in pure colour, and every point marker is laid out around its point's
// device pixel alike. `offset` is where the pane's pixel 0 stands on the device (where the
// pane stands in its window, scaled).
QImage scaledShapes(const std::vector<PaneShape> &shapes, const QRect &area, qreal scale, QPointF offset = {});
