#pragma once

#include "geometry/shapelist.h"
#include "spawn/spawnfile.h"
#include "windowstate.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class TileDecoding;

// Everything the window needs to switch to a region tile.
struct ZoomedTile {
    WindowState state;                // the window's state with the tile's size and origin
    QImage picture;
    std::vector<PaneShape> shapes;    // the spawn in tile pixels: what can show on the tile
    qint16 hScrollMax = 0;            // may be below 0 for a tile narrower than the view
    qint16 vScrollMax = 0;
    QString name;                     // "20_17"
};

// What the zoom works out for a tile picture of `size` (`where` names the tile in errors), for
// the window as designed: the scroll maxima, the tile's size and origin, and the spawn read from `spawn` and drawn
// in tile pixels. All but the picture.
ZoomedTile prepareZoom(const WindowState &state, QSize size, const QString &where, const SpawnFileOpener &spawn);

// Waits for a tile's picture while it decodes; false when the user gave the zoom up meanwhile.
using DecodingWait = std::function<bool(TileDecoding &)>;

// The zoom onto the region tile chosen in `state`'s anchors, its picture coming from
// `decoding`: prepareZoom() for the size its header gives while the picture decodes, again
// should the picture turn out to have another size. Raises SpawnError where the program must
// stop: the picture's errors before the spawn's, as the tile comes first. Empty when `wait`
// says the zoom was given up: the decoding is then cut short.
std::optional<ZoomedTile> zoomTile(const WindowState &state, TileDecoding &decoding, const SpawnFileOpener &spawn,
                                   const DecodingWait &wait = {});

// A right-click's zoom onto region tile `column`_`row` of `mapsFolder`, with the spawn of
// `graphPath`. The anchors of `state` take the chosen tile even when it has no file; the
// rest of `state` is left for the window to replace once it shows the tile. Empty when the
// tile has no file or the zoom was given up. `beforeDecoding` runs once the file is known to
// be there; `wait` as for zoomTile().
std::optional<ZoomedTile> openRegionTile(WindowState &state, qint16 column, qint16 row, const QString &mapsFolder,
                                         const QString &graphPath, const std::function<void()> &beforeDecoding = {},
                                         const DecodingWait &wait = {});
