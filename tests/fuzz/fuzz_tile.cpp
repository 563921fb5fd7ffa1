// libFuzzer target: arbitrary bytes as a region tile, through the zoom's own checks and
// decoding and the tile sizes it derives. Every input must end normally or in one of the
// program's own errors; the tile size cap keeps each input's memory bounded.
#include "app/tilepicture.h"
#include "geometry/round16.h"
#include "spawn/spawnerror.h"

#include <QBuffer>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Qt finds its picture plugins through the application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    try {
        const QImage tile = readTilePicture(&device, QStringLiteral("maps/20_17.jpg"));
        roundTo16(double(tile.width()) - 768 + 17, QStringLiteral("a tile scroll maximum"));
        roundTo16(double(tile.height()) - 513 + 17, QStringLiteral("a tile scroll maximum"));
    } catch (const SpawnError &) {
    }
    return 0;
}
