#include "tilepicture.h"

#include "spawn/spawnerror.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

QImage readTilePicture(QIODevice *device, const QString &where)
{
    QImageReader reader(device);
    const auto badPicture = [&](const QString &what) {
        const QString reason = reader.error() == QImageReader::UnknownError ? QString() : QStringLiteral(": ") + reader.errorString();
        return SpawnError(ErrorKind::BadPicture, what + reason, where);
    };
    const QSize size = reader.size();
    if (!size.isValid())
        throw badPicture(QStringLiteral("cannot be read as a picture"));
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > MaxTilePixels)
        throw SpawnError(ErrorKind::BadPicture,
                         QStringLiteral("is %1 by %2 pixels, more than the %3 pixels (16384 by 16384) a region tile may have")
                             .arg(size.width()).arg(size.height()).arg(MaxTilePixels),
                         where);
    // Qt refuses pictures over 128 MB by default; an honest tile gets what its size needs.
    reader.setAllocationLimit(int(pixels * 4 / (1024 * 1024)) + 1);
    QImage picture = reader.read();
    if (picture.isNull())
        throw badPicture(QStringLiteral("cannot be decoded"));
    return picture;
}

QImage readTilePicture(const QString &path)
{
    QFile file(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SpawnError(ErrorKind::FileAccess, QStringLiteral("cannot read %1: %2").arg(shown, file.errorString()));
    return readTilePicture(&file, shown);
}
