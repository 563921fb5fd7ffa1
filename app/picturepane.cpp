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
    m_levels = PictureLevels(SpawnPicture(std::move(picture), shapes));
    m_level = 0;
    m_shown = &m_levels.full();
    update();
}

void PicturePane::addShapes(const std::vector<PaneShape> &shapes)
{
    m_levels.addShapes(shapes);
    m_shown = &m_levels.at(m_level);
    update();
}

void PicturePane::removeShapes()
{
    m_levels.removeShapes();
    m_shown = &m_levels.at(m_level);
    update();
}

void PicturePane::setLevel(size_t index)
{
    if (index >= m_levels.levels().size())
        index = 0;
    m_level = index;
    m_shown = &m_levels.at(index);
    update();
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
    const QImage &image = m_shown->image();
    // Background only where the pane is larger than its picture.
    for (const QRect &uncovered : QRegion(area) - QRegion(image.rect()))
        painter.fillRect(uncovered, palette().window());
    const qreal scale = painter.device()->devicePixelRatio();
    if (qFuzzyCompare(scale, 1.0) || image.isNull()) {
        painter.drawImage(area.topLeft(), image, area);
        return;
    }
    // The picture scaled smoothly without its shapes (with a margin for the filter), then the
    // shapes crisp over it.
    const QRect source = area.adjusted(-2, -2, 2, 2) & image.rect();
    if (source.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(source), m_shown->withoutShapes(source));
    // The shapes on the device pixels the map's pixels are drawn on, where the pane stands in
    // the window: its place there, scaled, is seldom a whole device pixel.
    const QTransform toDevice = painter.deviceTransform();
    const QPointF offset(toDevice.dx(), toDevice.dy());
    QImage overlay = scaledShapes(m_shown->shapes(), area, scale, offset);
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
