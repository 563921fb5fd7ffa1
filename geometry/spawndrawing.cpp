/*
 * Turns spawn records into shapes on a Canvas: drawSpawnOnTile feeds each file line to
 * drawSpawnRecord, which picks an outline or a point marker by the first field. Each vertex goes
 * through convertPoint and convertAxis, which convert world fields with the chosen pane's
 * MapGeometry transforms, leaving the geometry's pixel fields holding the last axis converted.
 */
#include "spawndrawing.h"

#include "round16.h"
#include "spawn/spawnfile.h"
#include "spawn/spawnrecord.h"

#include <cmath>

namespace {

qint16 convertAxis(MapGeometry &geometry, const SpawnRecord &fields, Pane pane, int field, bool horizontal)
{
    const double world = fields.strict(field);
    qint16 result = 0;
    // Conversion errors are raised inside locateErrors with this field's position; the strict read
    // above is outside it.
    locateErrors([&] { return fields.where(field); }, [&] {
        if (pane == Pane::Overview) {
            // The transform stores its result in the geometry's pixel fields, read back on the
            // next line.
            horizontal ? geometry.MapWorldX(world) : geometry.MapWorldY(world);
            result = horizontal ? geometry.PixelX : geometry.PixelY;
        } else {
            horizontal ? geometry.TileWorldX(world) : geometry.TileWorldY(world);
            result = horizontal ? geometry.TilePixelX : geometry.TilePixelY;
        }
    });
    return result;
}

} // namespace

QPoint convertPoint(MapGeometry &geometry, const SpawnRecord &fields, Pane pane, int xField, int yField)
{
    const qint16 x = convertAxis(geometry, fields, pane, xField, true);
    const qint16 y = convertAxis(geometry, fields, pane, yField, false);
    return QPoint(x, y);
}

void drawEdge(MapGeometry &geometry, const SpawnRecord &fields, Canvas &canvas, Pane pane,
              double xField1, double yField1, double xField2, double yField2)
{
    // Field numbers arrive as doubles and are rounded to the nearest int, so 2 * last - 1 with
    // last 3 gives field 5.
    const auto index = [](double field) { return int(std::lround(field)); };
    const QPoint from = convertPoint(geometry, fields, pane, index(xField1), index(yField1));
    const QPoint to = convertPoint(geometry, fields, pane, index(xField2), index(yField2));
    // Both ends are converted first, so a failed conversion draws no partial edge.
    canvas.drawLine(from, to, ColourGreen);
}

void drawPointMarker(Canvas &canvas, qint16 x, qint16 y, bool emphasised)
{
    // For a plain point at column 100 the horizontal arm runs from 96 to 105; emphasised, from 94
    // to 107.
    const int before = emphasised ? 6 : 4;
    const int past = emphasised ? 7 : 5;
    const int colour = emphasised ? ColourRed : ColourGreen;
    // The destructor closes the marker bracket, so endMarker runs even when add16 throws.
    struct Marker {
        Canvas &canvas;
        Marker(Canvas &c, QPoint centre) : canvas(c) { canvas.beginMarker(centre); }
        ~Marker() { canvas.endMarker(); }
    } marker(canvas, QPoint(x, y));
    // Each arm's ends are 16-bit sums, far end first, checked just before that arm is drawn.
    const qint16 right = add16(x, past, QStringLiteral("a marker arm column"));
    const qint16 left = add16(x, -before, QStringLiteral("a marker arm column"));
    canvas.drawLine(QPoint(left, y), QPoint(right, y), colour);
    // The row arm is checked only after the column arm is drawn, so an overflow here leaves that
    // arm on the canvas.
    const qint16 bottom = add16(y, past, QStringLiteral("a marker arm row"));
    const qint16 top = add16(y, -before, QStringLiteral("a marker arm row"));
    canvas.drawLine(QPoint(x, top), QPoint(x, bottom), colour);
    if (emphasised)
        canvas.drawCircle(QPoint(x, y), 7, ColourGreen);
}

void drawOutline(MapGeometry &geometry, const SpawnRecord &fields, Canvas &canvas, Pane pane)
{
    drawEdge(geometry, fields, canvas, pane, 1, 2, 3, 4);
    drawEdge(geometry, fields, canvas, pane, 3, 4, 5, 6);
    // Vertex n's X is field 2n-1; the chain goes on while the next vertex is present.
    int last = 3;
    // With last 3 the test reads field 7, vertex 4's X; the bound 14 stops the chain at vertex 14,
    // fields 27 and 28.
    while (last < 14 && fields.prefix(2 * (last + 1) - 1) != 0) {
        drawEdge(geometry, fields, canvas, pane, 2 * last - 1, 2 * last, 2 * last + 1, 2 * last + 2);
        ++last;
    }
    drawEdge(geometry, fields, canvas, pane, 2 * last - 1, 2 * last, 1, 2);
}

bool drawSpawnRecord(MapGeometry &geometry, const SpawnRecord &fields, Canvas &canvas, Pane pane, bool emphasised,
                     const std::function<void(SpawnShape)> &place)
{
    bool drawn = true;
    locateErrors([&] { return fields.where(); }, [&] {
        const QStringView keyword = fields.field(0);
        if (keyword == u"any") {
            if (place)
                place(SpawnShape::Outline);
            drawOutline(geometry, fields, canvas, pane);
        } else if (keyword == u"sin") {
            // The point is converted before place is called, so the geometry's pixel fields
            // already hold it.
            const QPoint at = convertPoint(geometry, fields, pane, 1, 2);
            if (place)
                place(SpawnShape::Point);
            drawPointMarker(canvas, qint16(at.x()), qint16(at.y()), emphasised);
        } else {
            drawn = false;
        }
    });
    return drawn;
}

void drawSpawnOnTile(SpawnFile &file, MapGeometry &geometry, SpawnRecord &fields, Canvas &canvas,
                     bool emphasised)
{
    QString line;
    while (file.readLine(line)) {
        // Each line's fields carry the file's name and line number; drawSpawnRecord's result is
        // ignored, so records of other kinds are passed over without notice.
        fields.assign(line, file.displayName(), file.lineNumber());
        drawSpawnRecord(geometry, fields, canvas, Pane::Tile, emphasised);
    }
}
