// libFuzzer target: arbitrary bytes as a region tile, through the zoom itself: the tile's
// checks and decoding, the sizes and scroll maxima it derives and the spawn drawn on it. Every
// input must end normally or in one of the program's own errors; the tile size cap and a
// smaller allocation limit keep each input's memory and time bounded.
#include "decode/tilepicture.h"
#include "view/tilezoom.h"
#include "spawn/spawnerror.h"

#include <QBuffer>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

// A point and an outline on the tile, so that every size the picture gives is drawn at.
const QByteArray Spawn = "Fuzz\r\nTotal,1\r\nsin,100,-20000\r\nany,-30,-32000,30000,-31000,20000,-2000,0,0\r\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Qt finds its picture plugins through the application object.
    static QCoreApplication app(*argc, *argv);
    // Pictures of up to 4096 by 4096 are decoded; a header that promises more than that, and is
    // not refused for its size, is refused by the decoder at once: decoding such a picture
    // takes seconds under the sanitizers, and the fuzzer would spend its time on them.
    setTileAllocationLimit(64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    auto device = std::make_unique<QBuffer>(&bytes);
    device->open(QIODevice::ReadOnly);
    WindowState state;
    state.setMapConstants();
    state.AnchorX = 20;
    state.AnchorY = 17;
    try {
        TileDecoding decoding(std::move(device), QStringLiteral("maps/20_17.jpg"));
        zoomTile(state, decoding, [] { return SpawnFile(Spawn, QStringLiteral("graph.txt")); });
    } catch (const SpawnError &) {
    }
    return 0;
}
