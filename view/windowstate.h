#pragma once

#include "geometry/mapgeometry.h"
#include "spawn/spawnrecord.h"

// The window's shared state besides its controls: the geometry fields and transforms, the
// fields of the line being handled, the drag state and the marker style.
struct WindowState : MapGeometry {
    SpawnRecord LineFields;
    // Drag anchor in pane pixels; also start-up's centring values and the chosen tile.
    qint16 AnchorX = 0;
    qint16 AnchorY = 0;
    qint16 Dragging = 0;     // -1 while a left-button drag is in progress
    qint16 SingleTotal = 0;  // 1: the spawn's total is exactly "1", markers are emphasised
};
