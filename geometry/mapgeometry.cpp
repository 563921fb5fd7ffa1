/*
 * Converts between world units, map pixels and region tile pixels, passing each forward result
 * through roundTo16 and stopping with a SpawnError when a result is not a finite number.
 * setMapConstants fills the bounds that the map transforms read. setTileOrigin must come before
 * the tile transforms, which measure from TileOriginX and TileOriginY. The right-click rules turn
 * a map pixel into a region, and regionRect searches those same rules, so its rectangle agrees
 * with them pixel for pixel.
 */
#include "mapgeometry.h"

#include "round16.h"
#include "spawn/spawnerror.h"

#include <QDir>

#include <cmath>

namespace {

// The transforms stop on a result that is no longer a finite number, before rounding.
void checkFloat(double v, const char *what)
{
    // NaN and infinity are told apart so that the error says whether the value was invalid or
    // overflowed.
    if (std::isnan(v))
        throw SpawnError(ErrorKind::FloatingPoint, QStringLiteral("gives an invalid %1").arg(QLatin1String(what)));
    if (std::isinf(v))
        throw SpawnError(ErrorKind::FloatingPoint, QStringLiteral("overflows the %1").arg(QLatin1String(what)));
}

qint16 toPixel(double v, const char *what)
{
    checkFloat(v, what);
    return roundTo16(v, QLatin1StringView(what));
}

} // namespace

void MapGeometry::setMapConstants()
{
    WorldMaxX = MapWorldMaxX;
    WorldMaxY = MapWorldMaxY;
    WorldMinX = MapWorldMinX;
    WorldMinY = MapWorldMinY;
    MapOffsetY = 0;
    MapWidth = MapPixelWidth;
    MapHeight = MapPixelHeight;
}

void MapGeometry::MapWorldX(const double &x)
{
    // Map pixels per world unit: 1808 / (229266 + 131072) ≈ 0.005017, so world X 0 gives ≈ 657.6
    // before rounding.
    const double q = MapWidth / (std::fabs(WorldMaxX) + std::fabs(WorldMinX));
    PixelX = toPixel(q * (std::fabs(WorldMinX) + x), "map column");
}

void MapGeometry::MapWorldY(const double &y)
{
    const double q = MapHeight / (std::fabs(WorldMaxY) + std::fabs(WorldMinY));
    PixelY = toPixel(q * (std::fabs(WorldMinY) + y) + MapOffsetY, "map row");
}

void MapGeometry::TileWorldX(const double &x)
{
    TilePixelX = toPixel((x - TileOriginX) * TileWidth / double(RegionTileSize), "tile column");
}

void MapGeometry::TileWorldY(const double &y)
{
    TilePixelY = toPixel((y - TileOriginY) * TileHeight / double(RegionTileSize), "tile row");
}

void MapGeometry::setTileOrigin(qint16 tileColumn, qint16 tileRow)
{
    const qint16 dc = add16(tileColumn, -FirstRegionColumn, QStringLiteral("a tile column offset"));
    const qint16 dr = add16(tileRow, -FirstRegionRow, QStringLiteral("a tile row offset"));
    // The tile's left edge is its region's offset from the first column, in tile sides, added to
    // the map's minimum. Column 20 gives 4 × 32758 − 131072 = −40.
    TileOriginX = double(qint32(dc) * RegionTileSize + qint32(MapWorldMinX));
    TileOriginY = double(qint32(dr) * RegionTileSize + qint32(MapWorldMinY));
}

QPointF MapGeometry::worldAtMapPixel(QPointF at) const
{
    return {at.x() * (std::fabs(WorldMaxX) + std::fabs(WorldMinX)) / MapWidth + WorldMinX,
            at.y() * (std::fabs(WorldMaxY) + std::fabs(WorldMinY)) / MapHeight + WorldMinY};
}

QPointF MapGeometry::worldAtTilePixel(QPointF at) const
{
    // A divisor of at least 1 keeps this finite before any tile size is set.
    return {TileOriginX + at.x() * RegionTileSize / qMax<int>(1, TileWidth),
            TileOriginY + at.y() * RegionTileSize / qMax<int>(1, TileHeight)};
}

qint16 TileColumnAt(float x)
{
    // Columns are 1808 / 11 ≈ 164.36 pixels wide, so x 400 gives floor(2.43) + 16 = 18.
    return roundTo16(std::floor(double(x) / (double(MapPixelWidth) / RegionColumns)) + FirstRegionColumn,
                     QStringLiteral("tile column"));
}

qint16 TileRowAt(float y)
{
    return roundTo16(std::floor(double(y) / (double(MapPixelHeight) / RegionRows)) + FirstRegionRow,
                     QStringLiteral("tile row"));
}

namespace {

// The first map pixel along one axis that the click rule `at` gives region `region` or a
// later one: where that region starts.
int regionStart(int region, int first, int count, int pixels, qint16 (*at)(float))
{
    const auto reaches = [&](int pixel) { return at(float(pixel)) >= region; };
    // Starts from the proportional guess, then steps to the exact boundary. For column 18 the
    // guess is floor(2 × 1808 / 11) = 328, which still gives 17, so the start becomes 329.
    int pixel = int(std::floor(double(region - first) * pixels / count));
    while (!reaches(pixel))
        ++pixel;
    while (reaches(pixel - 1))
        --pixel;
    return pixel;
}

} // namespace

QRect regionRect(qint16 column, qint16 row)
{
    const auto columnStart = [](int c) { return regionStart(c, FirstRegionColumn, RegionColumns, MapPixelWidth, TileColumnAt); };
    const auto rowStart = [](int r) { return regionStart(r, FirstRegionRow, RegionRows, MapPixelHeight, TileRowAt); };
    // Each edge is the next region's start minus one. Column 26 therefore ends at 1807, because
    // 1808 already gives 27.
    return QRect(QPoint(columnStart(column), rowStart(row)), QPoint(columnStart(column + 1) - 1, rowStart(row + 1) - 1));
}

QString regionName(qint16 column, qint16 row)
{
    return QStringLiteral("%1_%2").arg(column).arg(row);
}

QString regionTilePath(const QString &mapsFolder, qint16 column, qint16 row)
{
    return QDir::toNativeSeparators(mapsFolder + u'/' + regionName(column, row) + QStringLiteral(".jpg"));
}
