#include "tilepicture.h"

#include "spawn/spawnerror.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <mutex>

namespace {

SpawnError badPicture(const QImageReader &reader, const QString &what, const QString &where)
{
    const QString reason = reader.error() == QImageReader::UnknownError ? QString() : QStringLiteral(": ") + reader.errorString();
    return SpawnError(ErrorKind::BadPicture, what + reason, where);
}

// The tile's size from its header, checked; the reader is then set to allocate just that.
QSize checkedSize(QImageReader &reader, const QString &where)
{
    const QSize size = reader.size();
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
    std::call_once(raised, [] { QImageReader::setAllocationLimit(int(MaxTilePixels * 4 / (1024 * 1024)) + 1); });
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

TileDecoding::TileDecoding(const QString &path)
    : m_where(QDir::toNativeSeparators(path))
{
    m_device = openedTile(path, m_where);
    start();
}

TileDecoding::TileDecoding(std::unique_ptr<QIODevice> device, const QString &where)
    : m_device(std::move(device))
    , m_where(where)
{
    start();
}

void TileDecoding::start()
{
    m_reader = std::make_unique<QImageReader>(m_device.get());
    m_size = checkedSize(*m_reader, m_where);
    // From here on only the thread touches the reader and its device, until take().
    m_picture = std::async(std::launch::async, [this] { return decoded(*m_reader, m_where); });
}

TileDecoding::~TileDecoding()
{
    if (m_picture.valid())
        m_picture.wait();
}

QImage TileDecoding::take()
{
    return m_picture.get();
}
