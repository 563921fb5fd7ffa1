#include "picturepane.h"

#include "geometry/shapepixels.h"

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
    forEachShapePixel(shape, plot);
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
    const QPointF corner(deviceCell(area.left(), scale, offset.x()).first, deviceCell(area.top(), scale, offset.y()).first);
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
