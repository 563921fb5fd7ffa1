#pragma once

#include "canvas.h"
#include "mapgeometry.h"

#include <functional>

class SpawnFile;
class SpawnRecord;

inline constexpr int ColourRed = 255;
inline constexpr int ColourGreen = 65280;

// Which pane a shape goes to; it chooses the transforms (map or tile pixels), never the shape.
enum class Pane { Overview, Tile };

// World position in fields xField, yField of `fields` to the pane's pixels, through the
// pane's transforms (strict conversion of both fields).
QPoint convertPoint(MapGeometry &geometry, const SpawnRecord &fields, Pane pane, int xField, int yField);

// One outline edge in green between the vertices in fields (xField1, yField1) and
// (xField2, yField2) of `fields`; nothing is drawn before all four are converted.
void drawEdge(MapGeometry &geometry, const SpawnRecord &fields, Canvas &canvas, Pane pane,
              double xField1, double yField1, double xField2, double yField2);

// The point marker at (x, y), pane pixels: a small green cross, or with `emphasised` a larger
// red cross in a green ring. Arms run from 4 before to 5 past the point (6 and 7 emphasised).
void drawPointMarker(Canvas &canvas, qint16 x, qint16 y, bool emphasised);

// The territory outline of an "any" record: vertices 1 to 3 always, then each further
// vertex while its X field's numeric prefix is not 0, closed back to vertex 1.
void drawOutline(MapGeometry &geometry, const SpawnRecord &fields, Canvas &canvas, Pane pane);

// The shapes a spawn record can stand for.
enum class SpawnShape { Outline, Point };

// Draws one record on `canvas` in the pane's pixels, the same on the map and on a tile: an
// "any" record's outline or a "sin" record's point marker. `place`, where given, is called
// before an outline is drawn, and for a point once it is converted (the pane's pixel fields
// then hold it) and before its marker is drawn. False for a record of any other kind, which
// draws nothing.
bool drawSpawnRecord(MapGeometry &geometry, const SpawnRecord &fields, Canvas &canvas, Pane pane, bool emphasised,
                     const std::function<void(SpawnShape)> &place = {});

// Reads the whole spawn file and draws every "any" and "sin" record on a tile, as the
// region zoom does. `fields` is left holding the last line's fields.
void drawSpawnOnTile(SpawnFile &file, MapGeometry &geometry, SpawnRecord &fields, Canvas &canvas,
                     bool emphasised);
