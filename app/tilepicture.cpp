#include "tilepicture.h"

#include "spawn/spawnerror.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QImageReader>

#include <atomic>
#include <mutex>

namespace {

// Megabytes Qt may allocate for one picture: the largest tile's 32-bit pixels.
std::atomic<int> tileAllocationLimit = int(MaxTilePixels * 4 / (1024 * 1024)) + 1;

SpawnError badPicture(const QImageReader &reader, const QString &what, const QString &where)
{
    const QString reason = reader.error() == QImageReader::UnknownError ? QString() : QStringLiteral(": ") + reader.errorString();
    return SpawnError(ErrorKind::BadPicture, what + reason, where);
}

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
        throw badPicture(reader, QStringLiteral("cannot be decoded"), where);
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

// The tile's file as the decoder reads it, with a way to stop the reading from another thread:
// once cancelled, every read fails and the decoder ends soon after.
class TileDecoding::Source : public QIODevice {
public:
    explicit Source(QIODevice *device)
        : m_device(device)
    {
        // Unbuffered: every read and seek goes to the file as it is asked for.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    void cancel() { m_cancelled = true; }
    bool isSequential() const override { return m_device->isSequential(); }
    qint64 size() const override { return m_device->size(); }
    bool seek(qint64 at) override { return QIODevice::seek(at) && m_device->seek(at); }

protected:
    qint64 readData(char *data, qint64 most) override { return m_cancelled ? -1 : m_device->read(data, most); }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *m_device;
    std::atomic<bool> m_cancelled = false;
};

TileDecoding::TileDecoding(const QString &path)
    : m_where(QDir::toNativeSeparators(path))
{
    m_device = openedTile(path, m_where);
    readHeader();
}

TileDecoding::TileDecoding(std::unique_ptr<QIODevice> device, const QString &where)
    : m_device(std::move(device))
    , m_where(where)
{
    readHeader();
}

void TileDecoding::readHeader()
{
    m_source = std::make_unique<Source>(m_device.get());
    m_reader = std::make_unique<QImageReader>(m_source.get());
    m_size = checkedSize(*m_reader, m_where);
}

void TileDecoding::decode()
{
    if (m_thread.joinable())
        return;
    // From here on only the thread touches the reader and its device, until take().
    std::promise<QImage> picture;
    m_picture = picture.get_future();
    m_thread = std::thread([this, picture = std::move(picture)]() mutable {
        try {
            picture.set_value(decoded(*m_reader, m_where));
        } catch (...) {
            picture.set_exception(std::current_exception());
        }
        // Once the picture is there: a loop waiting for it wakes and finds it ready. Either
        // that loop asked before this point and is woken, or it finds the picture ready.
        m_ready = true;
        if (m_wake)
            if (QCoreApplication *application = QCoreApplication::instance())
                QMetaObject::invokeMethod(application, [] {}, Qt::QueuedConnection);
    });
}

TileDecoding::~TileDecoding()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool TileDecoding::ready() const
{
    return m_ready;
}

void TileDecoding::wakeWhenReady()
{
    m_wake = true;
}

void TileDecoding::cancel()
{
    m_source->cancel();
}

QImage TileDecoding::take()
{
    decode();
    return m_picture.get();
}
