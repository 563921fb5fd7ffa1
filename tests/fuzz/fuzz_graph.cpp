// libFuzzer target: arbitrary bytes as graph.txt, through both start-up passes, the
// centring and the tile drawing. Every input must end normally or in one of the program's
// own errors.
#include "app/startup.h"
#include "geometry/spawndrawing.h"
#include "spawn/spawnerror.h"
#include "spawn/spawnfile.h"

#include <cstddef>
#include <cstdint>

namespace {

// Counts shapes; keeps the fuzzer fast while every drawing call still runs.
class CountingCanvas : public Canvas {
public:
    void drawLine(QPoint from, QPoint to, int colour) override { sum += from.x() + to.y() + colour; }
    void drawCircle(QPoint centre, int radius, int colour) override { sum += centre.x() + radius + colour; }
    long long sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    WindowState state;
    CountingCanvas canvas;
    try {
        runStartup(state, [&] { return SpawnFile(bytes, QStringLiteral("graph.txt")); }, canvas);
    } catch (const SpawnError &) {
    }
    try {
        state.TileWidth = 512;
        state.TileHeight = 384;
        state.setTileOrigin(20, 17);
        SpawnFile file(bytes, QStringLiteral("graph.txt"));
        drawSpawnOnTile(file, state, state.LineFields, canvas, state.SingleTotal != 0);
    } catch (const SpawnError &) {
    }
    return 0;
}
