#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

class QIODevice;
class QImageReader;

// The largest region tile the viewer opens, in pixels: a 16384 by 16384 tile (1 GiB decoded).
inline constexpr qint64 MaxTilePixels = 16384LL * 16384;

// How many megabytes Qt may allocate for a tile's picture; by default what the largest tile
// needs. A picture over the limit is reported as one that cannot be decoded.
void setTileAllocationLimit(int megabytes);

// Reads a region tile picture: its size from the header, checked against MaxTilePixels, then,
// once asked, the picture itself, decoded on a thread of its own so that the caller can work
// meanwhile. The tile is opened and its header read and checked on construction, so that what
// the header alone decides is known before anything is decoded; `where` names the tile in
// errors (its path). Raises SpawnError (FileAccess, BadPicture) for what cannot be shown.
class TileDecoding {
public:
    // Opens the file once.
    explicit TileDecoding(const QString &path);
    // Reads from `device`, open for reading.
    TileDecoding(std::unique_ptr<QIODevice> device, const QString &where);
    // Waits for the thread if the picture was never taken.
    ~TileDecoding();
    TileDecoding(const TileDecoding &) = delete;
    TileDecoding &operator=(const TileDecoding &) = delete;

    // The size the header gives.
    QSize size() const { return m_size; }
    // Starts decoding the picture, once.
    void decode();
    // Whether the picture is decoded (or failed), so that take() returns at once.
    bool ready() const;
    // Asks the thread to post an empty event to the application when it ends, so that an event
    // loop waiting on ready() wakes up for it.
    void wakeWhenReady();
    // Ends the decoding early: the reading stops where it is. take() then gives what was
    // decoded, if anything.
    void cancel();
    // The tile as errors name it.
    const QString &where() const { return m_where; }
    // Waits for the picture (decoding it first if decode() was not called) and hands it over,
    // once; raises BadPicture when it cannot be decoded.
    QImage take();

private:
    void readHeader();

    class Source;
    std::unique_ptr<QIODevice> m_device;
    std::unique_ptr<Source> m_source;   // m_device, read until cancelled
    std::unique_ptr<QImageReader> m_reader;
    QString m_where;
    QSize m_size;
    std::future<QImage> m_picture;
    std::atomic<bool> m_ready = false;
    std::atomic<bool> m_wake = false;
    std::thread m_thread;   // last: it is joined first, while the reader is still there
};
