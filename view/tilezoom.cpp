#include "tilezoom.h"

#include "geometry/round16.h"
#include "geometry/spawndrawing.h"
#include "decode/tilepicture.h"
#include "windowdesign.h"

#include <QFileInfo>

#include <exception>

namespace {

// What the picture's size alone decides: the scroll maxima and the tile's size.
void sizeTile(ZoomedTile &zoomed, QSize size, const QString &where)
{
    locateErrors([&] { return where; }, [&] {
        const QString maximum = QStringLiteral("a tile scroll maximum");
        zoomed.hScrollMax = roundTo16(WindowDesign::scrollMaximum(size.width(), WindowDesign::Inner.width()), maximum);
        zoomed.vScrollMax = roundTo16(WindowDesign::scrollMaximum(size.height(), WindowDesign::Inner.height()), maximum);
        zoomed.state.TileWidth = roundTo16(size.width(), QStringLiteral("a tile width"));
        zoomed.state.TileHeight = roundTo16(size.height(), QStringLiteral("a tile height"));
    });
}

} // namespace

ZoomedTile prepareZoom(const WindowState &state, QSize size, const QString &where, const SpawnFileOpener &spawn)
{
    ZoomedTile zoomed;
    zoomed.name = regionName(state.AnchorX, state.AnchorY);
    WindowState &next = zoomed.state;
    next = state;
    sizeTile(zoomed, size, where);
    next.setTileOrigin(next.AnchorX, next.AnchorY);
    // Only what can show on the tile is kept; every record is still read and checked.
    ShapeList shapes(size);
    SpawnFile file = spawn();
    drawSpawnOnTile(file, next, next.LineFields, shapes, next.SingleTotal != 0);
    zoomed.shapes = std::move(shapes.kept);
    return zoomed;
}

std::optional<ZoomedTile> zoomTile(const WindowState &state, TileDecoding &decoding, const SpawnFileOpener &spawn,
                                   const DecodingWait &wait)
{
    // A size the tile cannot have is known from the header: reported without decoding a
    // picture that may take seconds and gigabytes.
    ZoomedTile zoomed;
    sizeTile(zoomed, decoding.size(), decoding.where());
    decoding.decode();
    // The spawn's errors wait for the decoding's, which come first.
    std::exception_ptr prepareError;
    try {
        zoomed = prepareZoom(state, decoding.size(), decoding.where(), spawn);
    } catch (const SpawnError &) {
        prepareError = std::current_exception();
    }
    if (wait && !wait(decoding)) {
        decoding.cancel();
        return std::nullopt;
    }
    QImage picture = decoding.take();
    // A picture that decodes to another size than its header said is drawn on again.
    if (picture.size() != decoding.size())
        zoomed = prepareZoom(state, picture.size(), decoding.where(), spawn);
    else if (prepareError)
        std::rethrow_exception(prepareError);
    zoomed.picture = std::move(picture);
    return zoomed;
}

std::optional<ZoomedTile> openRegionTile(WindowState &state, qint16 column, qint16 row, const QString &mapsFolder,
                                         const QString &graphPath, const std::function<void()> &beforeDecoding,
                                         const DecodingWait &wait)
{
    state.AnchorX = column;
    state.AnchorY = row;
    const QString path = regionTilePath(mapsFolder, column, row);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    if (beforeDecoding)
        beforeDecoding();
    TileDecoding decoding(path);
    return zoomTile(state, decoding, [&] { return SpawnFile(graphPath); }, wait);
}
