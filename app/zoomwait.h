#pragma once

#include <functional>

class QWidget;
class TileDecoding;

// What came of waiting for a tile's picture.
struct ZoomWait {
    bool givenUp = false;      // Escape, or the window was asked to close
    bool closeAsked = false;   // the window was asked to close
};

// Waits for `decoding` to end while `window` goes on painting and answering the window system,
// so that a tile that takes seconds to decode freezes nothing. What the user does meanwhile
// is dropped, not applied to the tile once it shows, save the release of a mouse button held
// when the wait began, which ends what its press began. Escape gives the zoom up, and so does
// a request to close the window, which the caller then carries out; input that came after
// either is delivered by the event loop once the caller has returned to it, as on an idle
// window. `givenUpElsewhere`, when it says so, gives the zoom up too. Returns at once for a
// window that is not shown.
ZoomWait waitForTile(QWidget *window, TileDecoding &decoding, const std::function<bool()> &givenUpElsewhere = {});
