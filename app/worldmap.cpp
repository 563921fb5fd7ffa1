#include "worldmap.h"

#include "spawn/spawnerror.h"

#include <QImageReader>

QImage loadWorldMap()
{
    QImageReader reader(QStringLiteral(":/spawnmap/worldmap.jpg"));
    QImage map = reader.read();
    if (map.isNull())
        throw SpawnError(ErrorKind::BadPicture, QStringLiteral("cannot be decoded: %1").arg(reader.errorString()),
                         QStringLiteral("the embedded world map"));
    return map;
}
