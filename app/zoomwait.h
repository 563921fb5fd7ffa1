#pragma once

#include <functional>

class QWidget;
class TileDecoding;

// What came of waiting for a tile's picture.
struct ZoomWait {
    bool givenUp = false;      // Escape, the window was asked to close, or the program ends
    bool closeAsked = false;   // the window was asked to close
};

// Waits for `decoding` to end while `window` goes on painting and answering the window system,
// so that a tile that takes seconds to decode freezes nothing. What the user does meanwhile
// is dropped, not applied to the tile once it shows, save the release of a mouse button held
// when the wait began, which ends what its press began. Escape gives the zoom up, and so does
// a request to close the window, which the caller then carries out; input that came after
// Escape is delivered by the event loop once the caller has returned to it, as on an idle
// window. `givenUpElsewhere`, when it says so, gives the zoom up too: the view is being
// replaced. The program's end (QCoreApplication::quit or exit, the session's end) gives it up
// as well. Input after a close request, for a view being replaced or at the program's end is
// dropped. Returns at once for a window that is not shown.
ZoomWait waitForTile(QWidget *window, TileDecoding &decoding, const std::function<bool()> &givenUpElsewhere = {});
