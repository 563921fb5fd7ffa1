#pragma once

#include "windowstate.h"

// The drag rules of both panes, on the window state alone: a press starts a drag from an
// anchor, each move is one step within the pane's bounds, and a release ends it. The window
// moves the pane and writes its bars from what a step gives.

// Where a step leaves the pane (window pixels, as reals) and the values for its bars.
struct DragStep {
    float left = 0;
    float top = 0;
    qint16 hValue = 0;   // written after the vertical one
    qint16 vValue = 0;
};

// A left press at pane pixels X, Y: the drag starts, anchored there (rounded half to even).
// Raises SpawnError (Overflow) for an anchor outside 16 bits.
void startDrag(WindowState &state, float X, float Y);

// One step of a drag with the pointer at pane pixels X, Y, of a pane standing at `left`,
// `top` that may go as far as -boundX, -boundY. On each axis on its own: a step that would
// carry the pane past an edge is dropped whole and re-anchors at the pointer; any other moves
// the pane by the pointer's way from the anchor. Raises SpawnError (Overflow) for a value
// outside 16 bits.
DragStep dragStep(WindowState &state, float left, float top, float boundX, float boundY, float X, float Y);

// A left release on either pane.
void endDrag(WindowState &state);
