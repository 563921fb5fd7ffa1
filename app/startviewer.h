#pragma once

#include <QString>

class Form1;
class Reporter;
class WorldMapDecoding;

// graph.txt in the running program's folder: where the browser leaves the spawn.
QString spawnFileBesideProgram();

// Start-up as the viewer runs it, once the window is built: the spawn is read while the map
// may still be decoding; then the map is taken, and its own error reported first; then what
// the spawn met is reported, or drawn and applied. The map's thread is done when it returns.
// 0: the window is ready to show; 2: the launch message was shown; 1: an error was reported.
int startViewer(Form1 &form, WorldMapDecoding &map, Reporter &reporter);
