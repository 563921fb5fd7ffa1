#include "shapelist.h"

QRect PaneShape::bounds() const
{
    if (kind == Circle)
        return QRect(from - QPoint(radius, radius), from + QPoint(radius, radius));
    return QRect(from, to).normalized();
}

ShapeList::ShapeList(QSize size)
    // A pane paints the shapes near the pixels it paints (a pixel's margin holds a circle's
    // outer pixels and a scaled line's width); two pixels leave room to spare.
    : m_near(QRect(QPoint(0, 0), size).adjusted(-2, -2, 2, 2))
{
}

void ShapeList::keep(const PaneShape &shape)
{
    if (m_near.isNull() || shape.bounds().intersects(m_near))
        kept.push_back(shape);
}

void ShapeList::drawLine(QPoint from, QPoint to, int colour)
{
    keep({PaneShape::Line, from, to, 0, colour, m_inMarker, m_centre});
}

void ShapeList::drawCircle(QPoint centre, int radius, int colour)
{
    keep({PaneShape::Circle, centre, centre, radius, colour, m_inMarker, m_centre});
}

void ShapeList::beginMarker(QPoint centre)
{
    m_inMarker = true;
    m_centre = centre;
}

void ShapeList::endMarker()
{
    m_inMarker = false;
}
