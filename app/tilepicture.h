#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <future>
#include <memory>

class QFile;
class QIODevice;
class QImageReader;

// The largest region tile the viewer opens, in pixels: a 16384 by 16384 tile (1 GiB decoded).
inline constexpr qint64 MaxTilePixels = 16384LL * 16384;

// Reads a region tile picture: its size from the header, checked against MaxTilePixels, then
// the picture itself, decoded once with room for just that size. `where` names the tile in
// errors (its path). Raises SpawnError (BadPicture) for what cannot be shown.
QImage readTilePicture(QIODevice *device, const QString &where);
QImage readTilePicture(const QString &path);

// The same, with the decoding on a thread of its own: the tile is opened and its header read
// and checked on construction, raising what readTilePicture raises there; the picture is
// decoded meanwhile, so the caller can work while it waits. The file is opened once.
class TileDecoding {
public:
    explicit TileDecoding(const QString &path);
    // Waits for the thread if the picture was never taken.
    ~TileDecoding();
    TileDecoding(const TileDecoding &) = delete;
    TileDecoding &operator=(const TileDecoding &) = delete;

    // The size the header gives.
    QSize size() const { return m_size; }
    // Waits for the picture and hands it over, once; raises what readTilePicture raises
    // when decoding.
    QImage take();

private:
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QImageReader> m_reader;
    QString m_where;
    QSize m_size;
    std::future<QImage> m_picture;   // last: it goes first, while the reader is still there
};
