#include "picturepane.h"

#include "geometry/linepixels.h"

#include <QHash>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

qint16 buttonCode(Qt::MouseButtons buttons)
{
    qint16 code = 0;
    if (buttons & Qt::LeftButton) code |= 1;
    if (buttons & Qt::RightButton) code |= 2;
    if (buttons & Qt::MiddleButton) code |= 4;
    return code;
}

qint16 shiftCode(Qt::KeyboardModifiers modifiers)
{
    qint16 code = 0;
    if (modifiers & Qt::ShiftModifier) code |= 1;
    if (modifiers & Qt::ControlModifier) code |= 2;
    if (modifiers & Qt::AltModifier) code |= 4;
    return code;
}

QRgb fromBgr(int colour)
{
    return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// Device pixels [first, last) of pane pixel `at` at `scale`, the pane's pixel 0 starting at
// device position `offset` (where the pane stands in the window): the device pixels that the
// map's pixel `at` is drawn on.
std::pair<int, int> cell(int at, qreal scale, qreal offset)
{
    return {int(std::floor(at * scale + offset)), int(std::floor((at + 1) * scale + offset))};
}

// The same for a pixel of a point marker around `centre`: laid out from the centre's own
// device pixel, so that every marker has the same device pixels around its point.
std::pair<int, int> markerCell(int at, int centre, qreal scale, qreal offset)
{
    const int origin = cell(centre, scale, offset).first;
    return {origin + qRound((at - centre) * scale), origin + qRound((at + 1 - centre) * scale)};
}

// The pixels of Qt's 1-pixel ring of `radius` around (0, 0), as the panes have always drawn it.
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

} // namespace

PicturePane::PicturePane(QWidget *parent)
    : QWidget(parent)
{
    // The pane paints every pixel of itself from its picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void PicturePane::setPicture(QImage picture, std::vector<PaneShape> shapes)
{
    // Painted often and drawn into: in the format the screen takes without conversion. JPEGs
    // decode to it.
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied
        && !picture.isNull())
        picture.convertTo(QImage::Format_RGB32);
    m_image = std::move(picture);
    m_shapes.clear();
    m_cleanBlocks.clear();
    m_cleanBlocks.resize(size_t((m_image.width() + BlockSize - 1) / BlockSize)
                         * size_t((m_image.height() + BlockSize - 1) / BlockSize));
    addShapes(shapes);
    update();
}

void PicturePane::addShapes(const std::vector<PaneShape> &shapes)
{
    for (const PaneShape &shape : shapes)
        drawIn(shape);
    m_shapes.insert(m_shapes.end(), shapes.begin(), shapes.end());
    update();
}

void PicturePane::drawIn(const PaneShape &shape)
{
    if (m_image.isNull())
        return;
    const QRect bounds = m_image.rect();
    const QRgb colour = fromBgr(shape.colour);
    const int blocksPerRow = (m_image.width() + BlockSize - 1) / BlockSize;
    const auto plot = [&](int x, int y) {
        if (!bounds.contains(x, y))
            return;
        QRgb &pixel = reinterpret_cast<QRgb *>(m_image.scanLine(y))[x];
        // Kept whatever the screen's scale now: the window may yet be moved to a scaled screen.
        std::unique_ptr<CleanBlock> &clean = m_cleanBlocks[size_t(y / BlockSize) * size_t(blocksPerRow) + size_t(x / BlockSize)];
        if (!clean)
            clean = std::make_unique<CleanBlock>();
        const auto offset = quint16((y % BlockSize) * BlockSize + x % BlockSize);
        if (clean->whole.isNull() && !clean->kept.test(offset)) {
            clean->kept.set(offset);
            clean->pixels.emplace_back(offset, pixel);
            if (clean->pixels.size() * sizeof(clean->pixels[0]) > size_t(BlockSize) * BlockSize * sizeof(QRgb)) {
                const QPoint corner(x / BlockSize * BlockSize, y / BlockSize * BlockSize);
                clean->whole = m_image.copy(QRect(corner, QSize(BlockSize, BlockSize)));
                for (const auto &[at, was] : clean->pixels)
                    reinterpret_cast<QRgb *>(clean->whole.scanLine(at / BlockSize))[at % BlockSize] = was;
                clean->pixels = {};
            }
        }
        pixel = colour;
    };
    if (shape.kind == PaneShape::Circle) {
        for (const QPoint &p : ringPixels(shape.radius))
            plot(shape.from.x() + p.x(), shape.from.y() + p.y());
        return;
    }
    // Qt's own 1-pixel line leaves out whichever end has the larger coordinate, so an edge
    // drawn leftwards or upwards would lose its first end point: the pixels are ours.
    forEachLinePixel(shape.from, shape.to, plot);
}

QImage PicturePane::withoutShapes(const QRect &area) const
{
    QImage clean = m_image.copy(area);
    const int blocksPerRow = (m_image.width() + BlockSize - 1) / BlockSize;
    for (int by = area.top() / BlockSize; by <= area.bottom() / BlockSize; ++by)
        for (int bx = area.left() / BlockSize; bx <= area.right() / BlockSize; ++bx) {
            const CleanBlock *block = m_cleanBlocks[size_t(by) * size_t(blocksPerRow) + size_t(bx)].get();
            if (!block)
                continue;
            const QPoint corner(bx * BlockSize, by * BlockSize);
            if (block->whole.isNull()) {
                for (const auto &[at, was] : block->pixels) {
                    const QPoint p = corner + QPoint(at % BlockSize, at / BlockSize);
                    if (area.contains(p))
                        reinterpret_cast<QRgb *>(clean.scanLine(p.y() - area.top()))[p.x() - area.left()] = was;
                }
                continue;
            }
            const QRect part = QRect(corner, QSize(BlockSize, BlockSize)) & area;
            for (int y = part.top(); y <= part.bottom(); ++y)
                std::copy_n(reinterpret_cast<const QRgb *>(block->whole.constScanLine(y - corner.y())) + (part.left() - corner.x()),
                            part.width(), reinterpret_cast<QRgb *>(clean.scanLine(y - area.top())) + (part.left() - area.left()));
        }
    return clean;
}

void PicturePane::setLeft(float left)
{
    m_left = left;
    move(int(std::lround(left)), pos().y());
}

void PicturePane::setTop(float top)
{
    m_top = top;
    move(pos().x(), int(std::lround(top)));
}

QImage PicturePane::scaledShapes(const std::vector<PaneShape> &shapes, const QRect &area, qreal scale, QPointF offset)
{
    const int width = qMax(1, qRound(scale));
    const QPoint origin(cell(area.left(), scale, offset.x()).first, cell(area.top(), scale, offset.y()).first);
    const QPoint end(cell(area.right(), scale, offset.x()).second, cell(area.bottom(), scale, offset.y()).second);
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
            return shape.inMarker ? markerCell(at, shape.centre.x(), scale, offset.x()) : cell(at, scale, offset.x());
        };
        const auto cellY = [&](int at) {
            return shape.inMarker ? markerCell(at, shape.centre.y(), scale, offset.y()) : cell(at, scale, offset.y());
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

void PicturePane::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    // Background only where the pane is larger than its picture.
    for (const QRect &uncovered : QRegion(area) - QRegion(m_image.rect()))
        painter.fillRect(uncovered, palette().window());
    const qreal scale = painter.device()->devicePixelRatio();
    if (qFuzzyCompare(scale, 1.0) || m_image.isNull()) {
        painter.drawImage(area.topLeft(), m_image, area);
        return;
    }
    // The picture scaled smoothly without its shapes (with a margin for the filter), then the
    // shapes crisp over it.
    const QRect source = area.adjusted(-2, -2, 2, 2) & m_image.rect();
    if (source.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(source), withoutShapes(source));
    // The shapes on the device pixels the map's pixels are drawn on, where the pane stands in
    // the window: its place there, scaled, is seldom a whole device pixel.
    const QTransform toDevice = painter.deviceTransform();
    const QPointF offset(toDevice.dx(), toDevice.dy());
    QImage overlay = scaledShapes(m_shapes, area, scale, offset);
    overlay.setDevicePixelRatio(scale);
    const QPointF corner(cell(area.left(), scale, offset.x()).first, cell(area.top(), scale, offset.y()).first);
    painter.drawImage(toDevice.inverted().map(corner), overlay);
}

void PicturePane::mousePressEvent(QMouseEvent *event)
{
    emit mouseDown(buttonCode(event->button()), shiftCode(event->modifiers()),
                   float(event->position().x()), float(event->position().y()));
}

void PicturePane::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMove(buttonCode(event->buttons()), shiftCode(event->modifiers()),
                   float(event->position().x()), float(event->position().y()));
}

void PicturePane::mouseReleaseEvent(QMouseEvent *event)
{
    emit mouseUp(buttonCode(event->button()), shiftCode(event->modifiers()),
                 float(event->position().x()), float(event->position().y()));
}
