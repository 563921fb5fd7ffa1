#pragma once

#include <QStringList>

// What differs between Windows and Linux, kept in this one place.

// The command line's arguments as the process received them, before Qt takes out its own
// options (-style, -reverse, -qwindowtitle ...). On Windows: the text after the program name
// in the process's command line, less the blanks that separate them, as one argument (quotes
// kept); on Linux: argv after the program name.
QStringList launchArguments(int argc, char *argv[]);

// Settings the viewer needs before the application object exists: on Windows, FreeType
// renders the embedded fonts, so the text reads as it does on Linux.
void prepareViewerPlatform();

// For programs that must never wait on a dialog (the exporter): on Windows, no error boxes
// from the system for crashes or missing media.
void suppressErrorDialogs();
