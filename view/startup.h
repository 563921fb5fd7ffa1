#pragma once

#include "geometry/mapgeometry.h"
#include "geometry/shapelist.h"
#include "spawn/spawnfile.h"
#include "windowstate.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Canvas;

// What start-up leaves for the window to show. Everything is in window pixels.
struct StartupResult {
    std::optional<QString> caption;     // unset: the file was empty, the design caption stays
    QString title;                      // the spawn's title, the caption's first part
    bool mapShown = false;              // the first record after the title was reached
    qint16 hScrollMax = 0;
    qint16 vScrollMax = 0;
    std::optional<QString> comment;     // the last comment, when there is one
    int commentWidth = 0;
    std::optional<int> commentHeight;   // unset: the box keeps its height
    qint16 hScrollValue = 0;            // the centred view
    qint16 vScrollValue = 0;
};

// Both passes over the spawn file and the centring: sets the marker style, reads the
// caption, comment and geometry, draws every marker and outline on `map` (map pixels) and
// works out the centred scroll values, for the window as designed. Raises SpawnError where the
// program must stop.
StartupResult runStartup(WindowState &state, const SpawnFileOpener &open, Canvas &map);

// What reading the spawn at start-up met: the command line's verdict, the error that stops
// the program, or what is to be drawn on the map and applied to the window.
enum class SpawnOutcome {
    Read,             // the spawn is to be shown
    Refused,          // an error stops the program
    NotFromBrowser,   // the launch message is to be shown
};
// The program's exit status for `outcome`: 0, 1 and 2, which the browser and scripts tell apart.
int exitStatus(SpawnOutcome outcome);

struct SpawnReading {
    SpawnOutcome outcome = SpawnOutcome::Read;
    QString report;   // of Refused
    StartupResult result;
    ShapeList shapes;
};

// Whether the command line (`arguments`, without the program's name) is the browser's.
bool startedByBrowser(const QStringList &arguments);

// Checks the command line (`arguments`, without the program's name) and, if the browser
// started the viewer, reads the spawn file at `graphPath` once for both passes. Reports,
// draws and shows nothing.
SpawnReading readSpawn(WindowState &state, const QStringList &arguments, const QString &graphPath);

// Width and height (window pixels) of the comment box for a comment of `length` characters;
// the height is unset when the box keeps the one it has.
std::pair<int, std::optional<int>> commentBoxSize(qsizetype length);

// The launch message shown when the viewer is not started by the browser.
QString launchMessageText();

// graph.txt in the running program's folder: where the browser leaves the spawn.
QString spawnFileBesideProgram();
