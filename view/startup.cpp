/*
 * Reads the spawn file twice at start-up and works out what the window shows first. The first pass
 * only looks for a Total line of "1", because marker emphasis must be known before anything is
 * drawn. The second pass takes the first line as title and caption. It then draws each later
 * record on the map while collecting the placed points, and gathers the Total, Respawn and
 * Comentario lines the drawing leaves. The points' extent then centres the view, clamped to the
 * scroll maxima, and readSpawn() wraps all this behind the command-line check.
 */
#include "startup.h"

#include "geometry/round16.h"
#include "geometry/spawndrawing.h"
#include "spawn/spawnfile.h"
#include "windowdesign.h"

#include <QCoreApplication>
#include <QDir>

#include <array>

namespace {

// Placed points, in map pixels; slot 0 is never used, so 1000 points fit.
constexpr int PointListSlots = 1001;

// Slots are filled from 1: callers raise PointCount before place(), so the count is also the last
// index used.
struct PointList {
    std::array<QPoint, PointListSlots> entries;
    int PointCount = 0;

    void place(const WindowState &state, const SpawnRecord &fields)
    {
        // The count is already raised, so the 1001st point reaches index 1001 and is refused
        // before being stored.
        if (PointCount >= PointListSlots)
            throw SpawnError(ErrorKind::SubscriptOutOfRange,
                             QStringLiteral("places point %1, but at most 1000 points fit").arg(PointCount),
                             fields.where());
        entries[PointCount] = QPoint(state.PixelX, state.PixelY);
    }
};

qsizetype characterCount(const QString &text)
{
    qsizetype count = 0;
    for (QChar c : text)
        count += c.isLowSurrogate() ? 0 : 1;
    return count;
}

// The view centred on the placed points along one axis (window pixels), before clamping.
qint16 centre(double minimum, double maximum, int innerSize, const QString &what)
{
    const float half = float(innerSize) / 2.0f;
    // For points from 100 to 300 and a 768-pixel inner width: 200 - 384 = -184, which the clamp in
    // runStartup() later raises to 1.
    return roundTo16(minimum + (maximum - minimum) / 2.0 - double(half), what);
}

void placeTerritory(WindowState &state, PointList &points)
{
    const SpawnRecord &fields = state.LineFields;
    // Up to 13 coordinate pairs from prefix fields 1 to 26; a pair whose x is 0 places no point
    // and is skipped without reading its y.
    for (int k = 1; k <= 13; ++k) {
        const double x = fields.prefix(2 * k - 1);
        if (x == 0)
            continue;
        ++points.PointCount;
        // Each coordinate's errors are reported at its own field; place() then stores the state's
        // pixel position once both are mapped.
        locateErrors([&] { return fields.where(2 * k - 1); }, [&] { state.MapWorldX(x); });
        const double y = fields.prefix(2 * k);
        locateErrors([&] { return fields.where(2 * k); }, [&] { state.MapWorldY(y); });
        points.place(state, fields);
    }
}

} // namespace

std::pair<int, std::optional<int>> commentBoxSize(qsizetype length)
{
    using namespace WindowDesign;
    // 50 characters give 8 * 50 + 9 = 409 and keep the height; 100 give 809, capped at 737 with
    // two lines' height; 200 give 1609, past twice 737, so three lines.
    const qint64 w = CommentCharacterWidth * qint64(length) + CommentBoxMargins;
    if (w > 2 * CommentBoxMaxWidth)
        return {CommentBoxMaxWidth, CommentBoxThreeLines};
    if (w > CommentBoxMaxWidth)
        return {CommentBoxMaxWidth, CommentBoxTwoLines};
    return {int(w), std::nullopt};
}

QString launchMessageText()
{
    return QStringLiteral("Debe ejecutar el programa desde el archivo Vornex2.exe\n"
                          "La funcion del mapa se accede desde el boton 'Mapa' en la solapa 'NPC'");
}

StartupResult runStartup(WindowState &state, const SpawnFileOpener &open, Canvas &map)
{
    // Start-up leaves no drag in progress and no emphasis until the first pass finds it.
    state.Dragging = 0;
    PointList points;
    state.SingleTotal = 0;

    QString line;
    {
        // First pass: only the Total line matters here, so SingleTotal is settled before the
        // second pass draws any marker.
        SpawnFile file = open();
        while (file.readLine(line)) {
            state.LineFields.assign(line, file.displayName(), file.lineNumber());
            if (state.LineFields.field(0) == u"Total" && state.LineFields.field(1) == u"1")
                state.SingleTotal = 1;
        }
    }

    StartupResult result;
    result.hScrollMax = WindowDesign::MapHScrollMax;
    result.vScrollMax = WindowDesign::MapVScrollMax;
    SpawnFile file = open();
    bool titleDone = false;
    while (file.readLine(line)) {
        // Second pass: the first line is the title, and every later one is a record.
        if (!titleDone) {
            result.caption = line;
            result.title = line;
            titleDone = true;
            continue;
        }
        SpawnRecord &fields = state.LineFields;
        fields.assign(line, file.displayName(), file.lineNumber());
        // The scroll maxima and map constants are set on the first record, before it is drawn; a
        // file holding only a title keeps the designed maxima and mapShown false.
        if (!result.mapShown) {
            result.mapShown = true;
            const QString maximum = QStringLiteral("a scroll maximum");
            result.hScrollMax = roundTo16(WindowDesign::scrollMaximum(MapPixelWidth, WindowDesign::Inner.width()), maximum);
            result.vScrollMax = roundTo16(WindowDesign::scrollMaximum(MapPixelHeight, WindowDesign::Inner.height()), maximum);
            state.setMapConstants();
        }
        // Shapes are placed for the centring as they are drawn.
        const bool drawn = drawSpawnRecord(state, fields, map, Pane::Overview, state.SingleTotal != 0, [&](SpawnShape kind) {
            // An outline places each of its territory's points; any other shape places a single
            // point.
            if (kind == SpawnShape::Outline) {
                placeTerritory(state, points);
            } else {
                ++points.PointCount;
                points.place(state, fields);
            }
        });
        // Records the drawing handled are done; only the rest are checked for keywords.
        if (drawn)
            continue;
        const QStringView keyword = fields.field(0);
        // The caption, set from the title line, gains each Total and Respawn in file order; a
        // later comment replaces an earlier one, and its box height changes only when it needs two
        // or three lines.
        if (keyword == u"Total") {
            *result.caption += QStringLiteral("   ( Total = ") + fields.field(1).toString() + QStringLiteral(" )");
        } else if (keyword == u"Respawn") {
            *result.caption += QStringLiteral("   ( Respawn = ") + fields.field(1).toString() + QStringLiteral(" )");
        } else if (keyword == u"Comentario") {
            const QString comment = fields.field(1).toString();
            // Measured in characters, not UTF-16 units.
            const auto [width, height] = commentBoxSize(characterCount(comment));
            result.commentWidth = width;
            if (height)
                result.commentHeight = height;
            result.comment = comment;
        }
    }

    // Extent of the placed points; the minima start above any 16-bit position.
    double minColumn = 65000, maxColumn = 0, minRow = 65000, maxRow = 0;
    // Slot 0 is skipped as never used. With no points the extent stays at 65000 to 0, so the
    // centre comes out near 32500 less half the inner side and is then clamped to the scroll
    // maximum.
    for (int n = 1; n <= points.PointCount; ++n) {
        const QPoint p = points.entries[n];
        if (p.x() < minColumn) minColumn = p.x();
        if (p.x() > maxColumn) maxColumn = p.x();
        if (p.y() < minRow) minRow = p.y();
        if (p.y() > maxRow) maxRow = p.y();
    }
    locateErrors([&] { return file.displayName() + QStringLiteral(": centring the view"); }, [&] {
        state.AnchorX = centre(minColumn, maxColumn, WindowDesign::Inner.width(), QStringLiteral("a horizontal scroll value"));
        state.AnchorY = centre(minRow, maxRow, WindowDesign::Inner.height(), QStringLiteral("a vertical scroll value"));
    });
    // Maximum first, then 1: should a maximum fall below 1, the anchor ends at 1.
    if (state.AnchorX > result.hScrollMax) state.AnchorX = result.hScrollMax;
    if (state.AnchorX < 1) state.AnchorX = 1;
    if (state.AnchorY > result.vScrollMax) state.AnchorY = result.vScrollMax;
    if (state.AnchorY < 1) state.AnchorY = 1;
    result.hScrollValue = state.AnchorX;
    result.vScrollValue = state.AnchorY;
    return result;
}

QString spawnFileBesideProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("graph.txt"));
}

int exitStatus(SpawnOutcome outcome)
{
    switch (outcome) {
    case SpawnOutcome::Read:
        return 0;
    case SpawnOutcome::Refused:
        return 1;
    case SpawnOutcome::NotFromBrowser:
        return 2;
    }
    // Reached only for a value outside the three outcomes.
    return 1;
}

bool startedByBrowser(const QStringList &arguments)
{
    // Only the single argument "vornex2" matches; no arguments join to an empty string and are
    // refused.
    return arguments.join(u' ') == u"vornex2";
}

SpawnReading readSpawn(WindowState &state, const QStringList &arguments, const QString &graphPath)
{
    SpawnReading read;
    if (!startedByBrowser(arguments)) {
        read.outcome = SpawnOutcome::NotFromBrowser;
        return read;
    }
    try {
        // Read once: both passes go over the same bytes.
        const SpawnFile spawn(graphPath);
        // Each call of the opener returns its own SpawnFile copied from `spawn`, one for each
        // pass.
        read.result = runStartup(state, [&] { return spawn; }, read.shapes);
    } catch (const SpawnError &error) {
        read.outcome = SpawnOutcome::Refused;
        read.report = error.report();
    }
    return read;
}
