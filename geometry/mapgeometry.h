#pragma once

#include <QPointF>
#include <QRect>
#include <QString>
#include <QtGlobal>

// The world map carried inside the program, in map pixels, and the world it covers (world
// units): map columns grow with world X and rows with world Y.
inline constexpr int MapPixelWidth = 1808;
inline constexpr int MapPixelHeight = 2616;
inline constexpr double MapWorldMinX = -131072;
inline constexpr double MapWorldMaxX = 229266;
inline constexpr double MapWorldMinY = -262144;
inline constexpr double MapWorldMaxY = 262144;

// World units per region tile side; 32758, not 32768, is the size the world's tiles have.
inline constexpr int RegionTileSize = 32758;

// The region grid drawn on the map: columns 16 to 26 across it, rows 10 to 25 down it.
inline constexpr int FirstRegionColumn = 16;
inline constexpr int RegionColumns = 11;
inline constexpr int FirstRegionRow = 10;
inline constexpr int RegionRows = 16;

// The geometry part of the window state: constants of the world map, the loaded tile, and
// the result fields that the four transforms write (each caller reads its field at once).
struct MapGeometry {
    qint16 MapWidth = 0;        // map pixels
    qint16 MapHeight = 0;       // map pixels
    double WorldMinX = 0;       // world units
    double WorldMaxX = 0;
    double WorldMinY = 0;
    double WorldMaxY = 0;
    qint16 MapOffsetY = 0;      // map pixels
    qint16 PixelX = 0;          // map pixels, last MapWorldX result
    qint16 PixelY = 0;          // map pixels, last MapWorldY result
    qint16 TileWidth = 0;       // tile pixels
    qint16 TileHeight = 0;      // tile pixels
    double TileOriginX = 0;     // world units of the tile's left edge
    double TileOriginY = 0;     // world units of the tile's top edge
    qint16 TilePixelX = 0;      // tile pixels, last TileWorldX result
    qint16 TilePixelY = 0;      // tile pixels, last TileWorldY result

    // The world map's bounds, set at the first record after the title.
    void setMapConstants();

    // World X (world units) to map column, into PixelX.
    void MapWorldX(const double &x);
    // World Y (world units) to map row, into PixelY.
    void MapWorldY(const double &y);
    // World X (world units) to tile column, into TilePixelX.
    void TileWorldX(const double &x);
    // World Y (world units) to tile row, into TilePixelY.
    void TileWorldY(const double &y);

    // Region tile column and row (signed 16-bit) to the tile's world origin (world units).
    void setTileOrigin(qint16 tileColumn, qint16 tileRow);

    // The transforms backwards, unrounded: the world position (world units) of a map pixel
    // and of a pixel of the loaded tile.
    QPointF worldAtMapPixel(QPointF at) const;
    QPointF worldAtTilePixel(QPointF at) const;
};

// Map column (map pixels, a whole number) of a right-click to its region tile column.
qint16 TileColumnAt(float x);
// Map row (map pixels) of a right-click to its region tile row.
qint16 TileRowAt(float y);

// The map pixels of region `column`_`row` by the rule above: every pixel a right-click
// there would open that region's tile with.
QRect regionRect(qint16 column, qint16 row);

// "20_17": the region's name, as the map's grid and a tile's file name write it.
QString regionName(qint16 column, qint16 row);
// The file of region tile `column`_`row` in `mapsFolder` (maps\20_17.jpg on Windows), in the
// system's own form: it is what reports about the tile name.
QString regionTilePath(const QString &mapsFolder, qint16 column, qint16 row);
