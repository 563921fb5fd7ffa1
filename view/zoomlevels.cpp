#include "zoomlevels.h"

#include "windowdesign.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// a / b rounded down, for b > 0 and a of either sign.
qint64 floorDivide(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && (a < 0) ? 1 : 0);
}

// The levels a user steps through, largest first, before the whole picture.
const ZoomLevel Steps[] = {{1, 1, false}, {1, 2, false}, {1, 4, false}};

} // namespace

QString ZoomLevel::name() const
{
    if (whole)
        return QStringLiteral("whole");
    return QStringLiteral("%1%").arg(num * 100 / den);
}

QSize ZoomLevel::sizeOf(QSize picture) const
{
    return QSize(int(std::max<qint64>(1, picture.width() * num / den)), int(std::max<qint64>(1, picture.height() * num / den)));
}

QPoint ZoomLevel::toLevel(QPoint at) const
{
    // The centre of pixel p is p + 1/2: (2p + 1) * num / (2 den), rounded down.
    return QPoint(int(floorDivide((2 * qint64(at.x()) + 1) * num, 2 * den)),
                  int(floorDivide((2 * qint64(at.y()) + 1) * num, 2 * den)));
}

QPointF ZoomLevel::toPicture(QPointF at) const
{
    if (isFull())
        return at;
    return QPointF(at.x() * double(den) / double(num), at.y() * double(den) / double(num));
}

PaneShape ZoomLevel::shapeAt(const PaneShape &shape) const
{
    if (isFull())
        return shape;
    PaneShape scaled = shape;
    if (shape.inMarker) {
        // A marker keeps its size: it moves with its point.
        scaled.centre = toLevel(shape.centre);
        const QPoint by = scaled.centre - shape.centre;
        scaled.from += by;
        scaled.to += by;
        return scaled;
    }
    scaled.from = toLevel(shape.from);
    scaled.to = shape.kind == PaneShape::Line ? toLevel(shape.to) : shape.to;
    return scaled;
}

std::vector<ZoomLevel> zoomLevels(QSize picture)
{
    // The whole picture where it both shows and counts as visible: 751 columns, and the 496
    // rows above the horizontal bar, so that its last row is not under the bar. The smaller of
    // the two sides' fractions.
    const QSize area(WindowDesign::VisibleWidth, WindowDesign::ShownArea.height());
    const int width = std::max(1, picture.width()), height = std::max(1, picture.height());
    ZoomLevel whole{area.width(), width, true};
    if (qint64(area.height()) * width < qint64(area.width()) * height)
        whole = ZoomLevel{area.height(), height, true};
    std::vector<ZoomLevel> levels;
    for (const ZoomLevel &level : Steps) {
        if (levels.empty() || level.num * whole.den > whole.num * level.den)
            levels.push_back(level);
    }
    if (whole.num < whole.den)
        levels.push_back(whole);
    return levels;
}

QStringList levelNames()
{
    QStringList names;
    for (const ZoomLevel &level : Steps)
        names << QString::number(level.num * 100 / level.den);
    return names << QStringLiteral("whole");
}

int levelScrollMaximum(int side, int inner)
{
    return std::max(0, int(WindowDesign::scrollMaximum(side, inner)));
}

PanePlace zoomedPlace(PanePlace place, QPointF anchor, const ZoomLevel &from, const ZoomLevel &to)
{
    // The picture point under the anchor is (anchor - place) / from; it goes back under the
    // anchor at `to`.
    const double ratio = double(to.num * from.den) / double(to.den * from.num);
    return PanePlace{anchor.x() - (anchor.x() - place.left) * ratio, anchor.y() - (anchor.y() - place.top) * ratio};
}

QPoint barValuesAt(PanePlace place, QSize size)
{
    const auto value = [](double left, int side, int inner) {
        return int(std::clamp<double>(std::round(-left), 0, levelScrollMaximum(side, inner)));
    };
    return QPoint(value(place.left, size.width(), WindowDesign::Inner.width()),
                  value(place.top, size.height(), WindowDesign::Inner.height()));
}

QPointF visibleCentre()
{
    return QPointF(WindowDesign::VisibleWidth / 2.0, WindowDesign::VisibleHeight / 2.0);
}

PictureLevels::PictureLevels()
    : PictureLevels(SpawnPicture())
{
}

PictureLevels::PictureLevels(SpawnPicture full)
    : m_full(std::move(full))
    , m_levels(zoomLevels(m_full.image().size()))
    , m_scaled(m_levels.size())
{
}

const SpawnPicture &PictureLevels::at(size_t index)
{
    if (index == 0 || index >= m_levels.size())
        return m_full;
    std::optional<SpawnPicture> &scaled = m_scaled[index];
    if (!scaled) {
        const ZoomLevel &level = m_levels[index];
        std::vector<PaneShape> shapes;
        shapes.reserve(m_full.shapes().size());
        for (const PaneShape &shape : m_full.shapes())
            shapes.push_back(level.shapeAt(shape));
        scaled.emplace(m_full.scaledWithoutShapes(level.sizeOf(m_full.image().size())), shapes);
    }
    return *scaled;
}

void PictureLevels::addShapes(const std::vector<PaneShape> &shapes)
{
    m_full.addShapes(shapes);
    std::fill(m_scaled.begin(), m_scaled.end(), std::nullopt);
}

void PictureLevels::removeShapes()
{
    m_full.removeShapes();
    std::fill(m_scaled.begin(), m_scaled.end(), std::nullopt);
}
