#include "mapgeometry.h"

#include "round16.h"
#include "spawn/spawnerror.h"

#include <cmath>

namespace {

// The transforms stop on a result that is no longer a finite number, before rounding.
void checkFloat(double v, const char *what)
{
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
    WorldMaxX = 229266;
    WorldMaxY = 262144;
    WorldMinX = -131072;
    WorldMinY = -262144;
    MapOffsetY = 0;
    MapWidth = 1808;
    MapHeight = 2616;
}

void MapGeometry::MapWorldX(const double &x)
{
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
    const qint16 dc = add16(tileColumn, -16, QStringLiteral("a tile column offset"));
    const qint16 dr = add16(tileRow, -10, QStringLiteral("a tile row offset"));
    TileOriginX = double(qint32(dc) * RegionTileSize - 131072);
    TileOriginY = double(qint32(dr) * RegionTileSize - 262144);
}

qint16 TileColumnAt(float x)
{
    return roundTo16(std::floor(double(x) / (1808.0 / 11.0)) + 16, QStringLiteral("tile column"));
}

qint16 TileRowAt(float y)
{
    return roundTo16(std::floor(double(y) / (2616.0 / 16.0)) + 10, QStringLiteral("tile row"));
}
