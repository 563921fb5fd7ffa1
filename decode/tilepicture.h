#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

class QIODevice;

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
// What the decoder says (Qt's warnings) is held until take(), and never said for a picture
// not taken. One tile decodes at a time (DecodingTurn): a decoding starts once the one before
// it, given up, has let go of its picture.
class TileDecoding {
public:
    // Opens the file once.
    explicit TileDecoding(const QString &path);
    // Reads from `device`, open for reading.
    TileDecoding(std::unique_ptr<QIODevice> device, const QString &where);
    // Does not wait for a picture never taken: the decoding is given up; it ends on its own
    // thread, which lets the picture go as it does.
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
    // Gives the decoding up: a JPEG's decoder lets go within a band of rows, whatever pass it
    // is in, and so does the reading of most other pictures. A PNG's decoder, which says its
    // error itself as it stops, runs on to its end unheard. The picture is not to be taken.
    void cancel();
    // The tile as errors name it.
    const QString &where() const { return m_where; }
    // Waits for the picture (decoding it first if decode() was not called) and hands it over,
    // once; raises BadPicture when it cannot be decoded.
    QImage take();

    // Waits for the decodings given up to end. Their threads use Qt until they end, so the
    // application object's end waits for them too.
    static void waitForGivenUp();

private:
    void readHeader();

    class Source;
    struct Shared;
    std::shared_ptr<Shared> m_shared;   // the reader and what it reads: the thread's, too
    QString m_where;
    QSize m_size;
    std::future<QImage> m_picture;
    bool m_taken = false;
    std::shared_ptr<std::atomic<bool>> m_ended;   // set as the thread ends
    std::thread m_thread;
};
