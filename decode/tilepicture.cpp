#include "tilepicture.h"

#include "decoderthreads.h"
#include "heldmessages.h"
#include "jpegtile.h"
#include "spawn/spawnerror.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QImageReader>

#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

namespace {

// Megabytes Qt may allocate for one picture: the largest tile's 32-bit pixels.
std::atomic<int> tileAllocationLimit = int(MaxTilePixels * 4 / (1024 * 1024)) + 1;

SpawnError badPicture(const QString &what, const QString &reason, const QString &where)
{
    return SpawnError(ErrorKind::BadPicture, reason.isEmpty() ? what : what + QStringLiteral(": ") + reason, where);
}

SpawnError badPicture(const QImageReader &reader, const QString &what, const QString &where)
{
    return badPicture(what, reader.error() == QImageReader::UnknownError ? QString() : reader.errorString(), where);
}

const QString CannotBeDecoded = QStringLiteral("cannot be decoded");

// The tile's size from its header, checked; the reader is then set to allocate just that.
QSize checkedSize(QImageReader &reader, const QString &where)
{
    QSize size = reader.size();
    if (!size.isValid())
        throw badPicture(reader, QStringLiteral("cannot be read as a picture"), where);
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > MaxTilePixels)
        throw SpawnError(ErrorKind::BadPicture,
                         QStringLiteral("is %1 by %2 pixels, more than the %3 pixels (16384 by 16384) a region tile may have")
                             .arg(size.width()).arg(size.height()).arg(MaxTilePixels),
                         where);
    // Qt refuses pictures over 128 MB by default. Its limit is one for the whole program, not
    // a reader's own: it is raised once, before any tile is read, to the largest tile's 32-bit
    // pixels; each tile's own size was checked above.
    static std::once_flag raised;
    std::call_once(raised, [] { QImageReader::setAllocationLimit(tileAllocationLimit); });
    // A picture the reader turns a quarter round comes out with its sides swapped.
    if (reader.autoTransform() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    return size;
}

QImage decoded(QImageReader &reader, const QString &where)
{
    QImage picture = reader.read();
    if (picture.isNull())
        throw badPicture(reader, CannotBeDecoded, where);
    return picture;
}

std::unique_ptr<QFile> openedTile(const QString &path, const QString &shown)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw SpawnError(ErrorKind::FileAccess, QStringLiteral("cannot read %1: %2").arg(shown, file->errorString()));
    return file;
}

} // namespace

void setTileAllocationLimit(int megabytes)
{
    tileAllocationLimit = megabytes;
    QImageReader::setAllocationLimit(megabytes);
}

// The tile's file as Qt's readers read it, with a way to stop the reading from another thread:
// once cut, every read fails.
class TileDecoding::Source : public QIODevice {
public:
    explicit Source(QIODevice *device)
        : m_device(device)
    {
        // Unbuffered: every read and seek goes to the file as it is asked for.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    void cut() { m_cut = true; }
    bool isSequential() const override { return m_device->isSequential(); }
    qint64 size() const override { return m_device->size(); }
    bool seek(qint64 at) override { return QIODevice::seek(at) && m_device->seek(at); }

protected:
    qint64 readData(char *data, qint64 most) override
    {
        return m_cut ? -1 : m_device->read(data, most);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *m_device;
    std::atomic<bool> m_cut = false;
};

// What the decoding's thread uses: the thread keeps it for as long as it runs, so that a
// decoding given up can end without anyone waiting for it.
struct TileDecoding::Shared {
    std::unique_ptr<QIODevice> device;
    std::unique_ptr<Source> source;   // device as Qt's readers read it, until cut
    std::unique_ptr<QImageReader> reader;
    QString where;
    bool jpeg = false;        // decoded by decodeJpeg(), which stops when asked to
    bool cuttable = false;    // a reader that stops quietly when its reading fails
    HeldMessages messages;    // the decoder's, for take()
    std::atomic<bool> cancelled = false;
    std::atomic<bool> ready = false;
    std::mutex mutex;
    bool wake = false;        // under mutex: a loop waits for the picture
    bool givenUp = false;     // under mutex: the picture will never be taken

    // On the thread.
    void decode(std::promise<QImage> &picture);
    QImage decodeTile();
};

QImage TileDecoding::Shared::decodeTile()
{
    // The header was read by Qt's reader; the JPEG decoder reads the file afresh.
    if (!jpeg || !device->seek(0))
        return decoded(*reader, where);
    QImage picture;
    if (decodeJpeg(*device, cancelled, picture) != JpegOutcome::Decoded)
        throw badPicture(CannotBeDecoded, QImageReader::tr("Unable to read image data"), where);
    return picture;
}

void TileDecoding::Shared::decode(std::promise<QImage> &picture)
{
    QImage decodedPicture;
    std::exception_ptr error;
    DecodingTurn &turn = DecodingTurn::instance();
    const bool turnTaken = turn.take(cancelled);
    if (turnTaken) {
        const HoldingMessages holding(messages);
        try {
            decodedPicture = decodeTile();
        } catch (...) {
            error = std::current_exception();
        }
    } else {
        error = std::make_exception_ptr(badPicture(CannotBeDecoded, QString(), where));
    }
    const auto endTurn = [&] {
        // A picture given up goes before the next decoding takes its turn.
        decodedPicture = QImage();
        if (turnTaken)
            turn.end();
    };
    const std::lock_guard lock(mutex);
    if (givenUp) {
        endTurn();
        return;
    }
    if (error)
        picture.set_exception(error);
    else
        picture.set_value(std::move(decodedPicture));
    endTurn();
    // Once the picture is there: a loop waiting for it wakes and finds it ready. Either that
    // loop asked before this point and is woken, or it finds the picture ready. Its owner,
    // and so the application, is there while the lock is held.
    ready = true;
    if (wake)
        if (QCoreApplication *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [] {}, Qt::QueuedConnection);
}

TileDecoding::TileDecoding(const QString &path)
    : m_shared(std::make_shared<Shared>())
    , m_where(QDir::toNativeSeparators(path))
{
    m_shared->device = openedTile(path, m_where);
    readHeader();
}

TileDecoding::TileDecoding(std::unique_ptr<QIODevice> device, const QString &where)
    : m_shared(std::make_shared<Shared>())
    , m_where(where)
{
    m_shared->device = std::move(device);
    readHeader();
}

void TileDecoding::readHeader()
{
    Shared &shared = *m_shared;
    shared.where = m_where;
    shared.source = std::make_unique<Source>(shared.device.get());
    shared.reader = std::make_unique<QImageReader>(shared.source.get());
    m_size = checkedSize(*shared.reader, m_where);
    const QByteArray format = shared.reader->format();
    shared.jpeg = format == "jpeg";
    // The PNG library says "Read Error" on standard error itself when its reading fails.
    shared.cuttable = !shared.jpeg && format != "png";
}

void TileDecoding::decode()
{
    if (m_thread.joinable())
        return;
    Shared &shared = *m_shared;
    // The thread may be the one that deletes them, should the decoding be given up.
    shared.device->moveToThread(nullptr);
    shared.source->moveToThread(nullptr);
    static std::once_flag installed;
    std::call_once(installed, [] {
        // Before the first thread: the application's end, then the program's, waits for
        // decodings given up, while all that they use is still there.
        GivenUpDecodings::instance();
        DecodingTurn::instance();
        qAddPostRoutine(waitForGivenUp);
    });
    // From here on only the thread touches the reader and its device, until take().
    std::promise<QImage> picture;
    m_picture = picture.get_future();
    m_ended = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([shared = m_shared, ended = m_ended, picture = std::move(picture)]() mutable {
        shared->decode(picture);
        // A decoding given up lets its picture and file go here.
        shared.reset();
        *ended = true;
    });
}

TileDecoding::~TileDecoding()
{
    if (!m_thread.joinable())
        return;
    if (m_taken) {
        m_thread.join();
        return;
    }
    cancel();
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->givenUp = true;
    }
    GivenUpDecodings::instance().add(std::move(m_thread), m_ended);
}

bool TileDecoding::ready() const
{
    return m_shared->ready;
}

void TileDecoding::wakeWhenReady()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->wake = true;
}

void TileDecoding::cancel()
{
    Shared &shared = *m_shared;
    shared.cancelled = true;
    if (shared.cuttable)
        shared.source->cut();
    DecodingTurn::instance().wake();
}

QImage TileDecoding::take()
{
    decode();
    m_picture.wait();
    m_taken = true;
    sayHeld(m_shared->messages);
    return m_picture.get();
}

void TileDecoding::waitForGivenUp()
{
    GivenUpDecodings::instance().waitForAll();
}
