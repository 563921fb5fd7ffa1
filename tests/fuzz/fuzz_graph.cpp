// libFuzzer target: arbitrary bytes as graph.txt, through both start-up passes and the
// centring onto a picture of the world map's size, then the zoom's drawing onto a tile's:
// the pixels the panes and the exporter show. Every input must end normally or in one of the
// program's own errors, and each picture without its shapes must be the picture it was.
#include "geometry/mapgeometry.h"
#include "geometry/spawndrawing.h"
#include "spawn/spawnerror.h"
#include "spawn/spawnfile.h"
#include "view/spawnpicture.h"
#include "view/startup.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QImage blank(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(90, 100, 110));
    return picture;
}

// Draws `shapes` on `picture`; where `undraw`, takes them off again, and what they covered
// must come back as it was (on the tile: on the map's 19 MB that would take most of the run).
void draw(const QImage &picture, const std::vector<PaneShape> &shapes, bool undraw)
{
    if (shapes.empty())
        return;
    const SpawnPicture drawn(picture, shapes);
    if (!undraw)
        return;
    QRect area;
    for (const PaneShape &shape : shapes)
        area |= shape.bounds();
    area &= picture.rect();
    if (!area.isEmpty() && drawn.withoutShapes(area) != picture.copy(area))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QImage map = blank(QSize(MapPixelWidth, MapPixelHeight));
    static const QImage tile = blank(QSize(512, 384));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    WindowState state;
    // What start-up drew before an error stays on the map, as in the viewer.
    ShapeList onMap(map.size());
    try {
        runStartup(state, [&] { return SpawnFile(bytes, QStringLiteral("graph.txt")); }, onMap);
    } catch (const SpawnError &) {
    }
    draw(map, onMap.kept, false);
    ShapeList onTile(tile.size());
    try {
        state.TileWidth = qint16(tile.width());
        state.TileHeight = qint16(tile.height());
        state.setTileOrigin(20, 17);
        SpawnFile file(bytes, QStringLiteral("graph.txt"));
        drawSpawnOnTile(file, state, state.LineFields, onTile, state.SingleTotal != 0);
    } catch (const SpawnError &) {
    }
    draw(tile, onTile.kept, true);
    return 0;
}
