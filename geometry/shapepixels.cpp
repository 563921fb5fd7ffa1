#include "shapepixels.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

QRgb fromBgr(int colour)
{
    return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

std::pair<int, int> deviceCell(int at, qreal scale, qreal offset)
{
    return {int(std::floor(at * scale + offset)), int(std::floor((at + 1) * scale + offset))};
}

namespace {

// The same for a pixel of a point marker around `centre`: laid out from the centre's own
// device pixel, so that every marker has the same device pixels around its point.
std::pair<int, int> markerCell(int at, int centre, qreal scale, qreal offset)
{
    const int origin = deviceCell(centre, scale, offset).first;
    return {origin + qRound((at - centre) * scale), origin + qRound((at + 1 - centre) * scale)};
}

} // namespace

const QList<QPoint> &ringPixels(int radius)
{
    static QHash<int, QList<QPoint>> rings;
    const auto found = rings.constFind(radius);
    if (found != rings.constEnd())
        return *found;
    const int side = 2 * radius + 3;
    QImage mask(side, side, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
        QPen pen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawEllipse(QPoint(radius + 1, radius + 1), radius, radius);
    }
    QList<QPoint> pixels;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (qAlpha(mask.pixel(x, y)) != 0)
                pixels << QPoint(x - radius - 1, y - radius - 1);
    return *rings.insert(radius, pixels);
}

QImage scaledShapes(const std::vector<PaneShape> &shapes, const QRect &area, qreal scale, QPointF offset)
{
    const int width = qMax(1, qRound(scale));
    const QPoint origin(deviceCell(area.left(), scale, offset.x()).first, deviceCell(area.top(), scale, offset.y()).first);
    const QPoint end(deviceCell(area.right(), scale, offset.x()).second, deviceCell(area.bottom(), scale, offset.y()).second);
    QImage overlay(end.x() - origin.x(), end.y() - origin.y(), QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::transparent);
    const QRect device = overlay.rect();
    const QRect near = area.adjusted(-1, -1, 1, 1);
    const auto fill = [&](int left, int right, int top, int bottom, QRgb colour) {
        // Device pixels [left, right) x [top, bottom), absolute.
        const QRect block = QRect(QPoint(left, top) - origin, QPoint(right - 1, bottom - 1) - origin) & device;
        for (int y = block.top(); y <= block.bottom(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(overlay.scanLine(y));
            std::fill(line + block.left(), line + block.right() + 1, colour);
        }
    };
    for (const PaneShape &shape : shapes) {
        if (!shape.bounds().intersects(near))
            continue;
        const QRgb colour = fromBgr(shape.colour);
        const auto cellX = [&](int at) {
            return shape.inMarker ? markerCell(at, shape.centre.x(), scale, offset.x()) : deviceCell(at, scale, offset.x());
        };
        const auto cellY = [&](int at) {
            return shape.inMarker ? markerCell(at, shape.centre.y(), scale, offset.y()) : deviceCell(at, scale, offset.y());
        };
        if (shape.kind == PaneShape::Circle) {
            // The ring stands where the pane's own does, by the same cells as the marker's arms:
            // its pixels on the left and top just outside the cells of the pixels next to the
            // centre's, on the right and bottom over them, `width` pixels thick.
            const int r = shape.radius;
            const QPointF topLeft(cellX(shape.from.x() - r + 1).first - width, cellY(shape.from.y() - r + 1).first - width);
            const QPointF bottomRight(cellX(shape.from.x() + r).first + width, cellY(shape.from.y() + r).first + width);
            const QPointF centre = (topLeft + bottomRight) / 2.0;
            const double outer = (bottomRight.x() - topLeft.x()) / 2.0;
            const double inner = outer - width;
            for (int y = int(topLeft.y()); y < int(bottomRight.y()); ++y)
                for (int x = int(topLeft.x()); x < int(bottomRight.x()); ++x) {
                    const double d = std::hypot(x + 0.5 - centre.x(), (y + 0.5 - centre.y()) * outer / ((bottomRight.y() - topLeft.y()) / 2.0));
                    if (d >= inner && d < outer)
                        fill(x, x + 1, y, y + 1, colour);
                }
            continue;
        }
        if (shape.from == shape.to) {
            // The pane sets the one pixel: a dot as wide as a line, square, from its device pixel.
            const int x0 = cellX(shape.from.x()).first;
            const int y0 = cellY(shape.from.y()).first;
            fill(x0, x0 + width, y0, y0 + width, colour);
            continue;
        }
        // The line between its end points' device pixels, by the pane's own rule (first end
        // set, last left out), so that each pixel along its run has the next beside it and a
        // chain of edges meets at every corner; `width` pixels across the run. Stepping pane
        // pixel by pane pixel instead would leave a row or column out wherever a pane pixel
        // covers two device pixels.
        const QPoint a(cellX(shape.from.x()).first, cellY(shape.from.y()).first);
        const QPoint b(cellX(shape.to.x()).first, cellY(shape.to.y()).first);
        const bool steep = std::abs(b.x() - a.x()) < std::abs(b.y() - a.y());
        forEachLinePixel(a, b, [&](int x, int y) {
            if (steep)
                fill(x, x + width, y, y + 1, colour);
            else
                fill(x, x + 1, y, y + width, colour);
        });
    }
    return overlay;
}
