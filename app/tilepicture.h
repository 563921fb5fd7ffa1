#pragma once

#include <QImage>
#include <QString>

class QIODevice;

// The largest region tile the viewer opens, in pixels: a 16384 by 16384 tile (1 GiB decoded).
inline constexpr qint64 MaxTilePixels = 16384LL * 16384;

// Reads a region tile picture: its size from the header, checked against MaxTilePixels, then
// the picture itself, decoded once with room for just that size. `where` names the tile in
// errors (its path). Raises SpawnError (BadPicture) for what cannot be shown.
QImage readTilePicture(QIODevice *device, const QString &where);
QImage readTilePicture(const QString &path);
