#include "picturepane.h"

#include "geometry/linepixels.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>

#include <QPainter>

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

QColor fromBgr(int colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

} // namespace

void ShapeList::drawLine(QPoint from, QPoint to, int colour)
{
    shapes.push_back({PaneShape::Line, from, to, 0, colour});
}

void ShapeList::drawCircle(QPoint centre, int radius, int colour)
{
    shapes.push_back({PaneShape::Circle, centre, centre, radius, colour});
}

PicturePane::PicturePane(QWidget *parent)
    : QWidget(parent)
{
    // The pane paints every pixel of itself from its picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void PicturePane::setPicture(QImage picture, std::vector<PaneShape> shapes)
{
    // Painted often: in the format the screen takes without conversion. JPEGs decode to it.
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied
        && !picture.isNull())
        picture.convertTo(QImage::Format_RGB32);
    m_picture = std::move(picture);
    m_shapes = std::move(shapes);
    m_composed = QImage();
    update();
}

void PicturePane::addShapes(const std::vector<PaneShape> &shapes)
{
    m_shapes.insert(m_shapes.end(), shapes.begin(), shapes.end());
    m_composed = QImage();
    update();
}

QImage PicturePane::image() const
{
    if (m_shapes.empty() || m_picture.isNull())
        return m_picture;
    if (m_composed.isNull()) {
        m_composed = m_picture.copy();
        QPainter painter(&m_composed);
        paintShapes(painter, m_shapes, m_composed.rect());
    }
    return m_composed;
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

namespace {

QRect boundsOf(const PaneShape &shape)
{
    if (shape.kind == PaneShape::Circle)
        return QRect(shape.from - QPoint(shape.radius, shape.radius), shape.from + QPoint(shape.radius, shape.radius));
    return QRect(shape.from, shape.to).normalized();
}

QPen shapePen(int colour)
{
    QPen pen(fromBgr(colour), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setCosmetic(true);
    return pen;
}

// Device pixels [first, last) of pane pixel `at` at `scale`.
std::pair<int, int> cell(int at, qreal scale)
{
    return {int(std::floor(at * scale)), int(std::floor((at + 1) * scale))};
}

} // namespace

void PicturePane::paintShapes(QPainter &painter, const std::vector<PaneShape> &shapes, const QRect &area)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    int colour = -1;
    QList<QPoint> points;
    for (const PaneShape &shape : shapes) {
        if (!boundsOf(shape).intersects(area.adjusted(-1, -1, 1, 1)))
            continue;
        if (shape.colour != colour) {
            colour = shape.colour;
            painter.setPen(shapePen(colour));
        }
        if (shape.kind == PaneShape::Circle) {
            painter.drawEllipse(shape.from, shape.radius, shape.radius);
            continue;
        }
        // Qt's own 1-pixel line leaves out whichever end has the larger coordinate, so an
        // edge drawn leftwards or upwards would lose its first end point: the pixels are ours.
        points.clear();
        forEachLinePixel(shape.from, shape.to, [&](int x, int y) {
            if (area.contains(x, y))
                points.append(QPoint(x, y));
        });
        if (!points.isEmpty())
            painter.drawPoints(points.constData(), int(points.size()));
    }
}

QImage PicturePane::scaledShapes(const std::vector<PaneShape> &shapes, const QRect &area, qreal scale)
{
    const int width = qMax(1, qRound(scale));
    const QPoint origin(cell(area.left(), scale).first, cell(area.top(), scale).first);
    const QPoint end(cell(area.right(), scale).second, cell(area.bottom(), scale).second);
    QImage overlay(end.x() - origin.x(), end.y() - origin.y(), QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::transparent);
    const QRect device = overlay.rect();
    const auto fill = [&](int left, int right, int top, int bottom, QRgb colour) {
        // Device pixels [left, right) x [top, bottom), absolute.
        const QRect block = QRect(QPoint(left, top) - origin, QPoint(right - 1, bottom - 1) - origin) & device;
        for (int y = block.top(); y <= block.bottom(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(overlay.scanLine(y));
            std::fill(line + block.left(), line + block.right() + 1, colour);
        }
    };
    QPainter circles;
    for (const PaneShape &shape : shapes) {
        if (!boundsOf(shape).intersects(area.adjusted(-1, -1, 1, 1)))
            continue;
        const QRgb colour = fromBgr(shape.colour).rgb();
        if (shape.kind == PaneShape::Circle) {
            if (!circles.isActive()) {
                circles.begin(&overlay);
                circles.setRenderHint(QPainter::Antialiasing, false);
                circles.setBrush(Qt::NoBrush);
            }
            const auto [x0, x1] = cell(shape.from.x(), scale);
            const auto [y0, y1] = cell(shape.from.y(), scale);
            circles.setPen(QPen(QColor(colour), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            const QPointF centre(QPointF(x0 + x1, y0 + y1) / 2.0 - QPointF(origin));
            circles.drawEllipse(centre, shape.radius * scale, shape.radius * scale);
            continue;
        }
        // Each pane pixel of the line covers its whole cell along the line's run, so the line
        // has no gaps, and `width` device pixels across it, so every line is equally thick.
        const bool across = std::abs(shape.to.x() - shape.from.x()) >= std::abs(shape.to.y() - shape.from.y());
        forEachLinePixel(shape.from, shape.to, [&](int x, int y) {
            if (!area.adjusted(-1, -1, 1, 1).contains(x, y))
                return;
            const auto [x0, x1] = cell(x, scale);
            const auto [y0, y1] = cell(y, scale);
            if (across)
                fill(x0, x1, y0, y0 + width, colour);
            else
                fill(x0, x0 + width, y0, y1, colour);
        });
    }
    return overlay;
}

void PicturePane::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    // Background only where the pane is larger than its picture.
    for (const QRect &uncovered : QRegion(area) - QRegion(m_picture.rect()))
        painter.fillRect(uncovered, palette().window());
    const qreal scale = painter.device()->devicePixelRatio();
    if (qFuzzyCompare(scale, 1.0)) {
        painter.drawImage(area.topLeft(), m_picture, area);
        paintShapes(painter, m_shapes, area);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(area), m_picture, QRectF(area));
    QImage overlay = scaledShapes(m_shapes, area, scale);
    overlay.setDevicePixelRatio(scale);
    painter.drawImage(QPointF(cell(area.left(), scale).first / scale, cell(area.top(), scale).first / scale), overlay);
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

PaneCanvas::PaneCanvas(PicturePane &pane)
    : m_pane(pane)
{
}

PaneCanvas::~PaneCanvas()
{
    m_pane.addShapes(m_list.shapes);
}

void PaneCanvas::drawLine(QPoint from, QPoint to, int colour)
{
    m_list.drawLine(from, to, colour);
}

void PaneCanvas::drawCircle(QPoint centre, int radius, int colour)
{
    m_list.drawCircle(centre, radius, colour);
}
