#include "picturepane.h"

#include "geometry/linepixels.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>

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

PicturePane::PicturePane(QWidget *parent)
    : QWidget(parent)
{
    // The pane paints every pixel of itself from its image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void PicturePane::setPicture(QImage picture)
{
    // Drawing needs a format QPainter paints into directly; JPEGs decode to one already.
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied
        && !picture.isNull())
        picture.convertTo(QImage::Format_RGB32);
    m_image = std::move(picture);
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
    // Background only where the pane is larger than its picture.
    for (const QRect &uncovered : QRegion(area) - QRegion(m_image.rect()))
        painter.fillRect(uncovered, palette().window());
    painter.drawImage(area.topLeft(), m_image, area);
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
    , m_target(pane.takePicture())
{
    // The image moves out of the pane and back, so drawing never copies the picture.
    m_painter.begin(&m_target);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setBrush(Qt::NoBrush);
}

PaneCanvas::~PaneCanvas()
{
    m_painter.end();
    m_pane.setPicture(std::move(m_target));
}

void PaneCanvas::usePen(int colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    QPen pen(fromBgr(colour), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setCosmetic(true);
    m_painter.setPen(pen);
}

void PaneCanvas::drawLine(QPoint from, QPoint to, int colour)
{
    // Qt's own 1-pixel line leaves out whichever end has the larger coordinate, so an edge
    // drawn leftwards or upwards would lose its first end point: the pixels are ours.
    usePen(colour);
    const QRect bounds = m_target.rect();
    m_points.clear();
    forEachLinePixel(from, to, [&](int x, int y) {
        if (bounds.contains(x, y))
            m_points.append(QPoint(x, y));
    });
    if (!m_points.isEmpty())
        m_painter.drawPoints(m_points.constData(), int(m_points.size()));
}

void PaneCanvas::drawCircle(QPoint centre, int radius, int colour)
{
    usePen(colour);
    m_painter.drawEllipse(centre, radius, radius);
}
