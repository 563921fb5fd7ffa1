#pragma once

#include <QStringList>

#include <cstdio>

// What differs between Windows and Linux, kept in this one place.

// The command line's arguments as the process received them, before Qt takes out its own
// options (-style, -reverse, -qwindowtitle ...). On Windows: the text after the program name
// in the process's command line, less the blanks that separate them, as one argument (quotes
// kept); on Linux: argv after the program name.
QStringList launchArguments(int argc, char *argv[]);

// Settings the viewer needs before the application object exists: on Windows, FreeType
// renders the embedded fonts, so the text reads as it does on Linux.
void prepareViewerPlatform();

// Writes `text` to `stream` (stdout or stderr) with every letter intact: on a Windows console
// as UTF-16, which the console shows whatever its code page; to a file or a pipe as UTF-8 on
// Windows and in the locale's encoding on Linux.
void writeText(std::FILE *stream, const QString &text);

// For programs that must never wait on a dialog (the exporter): on Windows, no error boxes
// from the system for crashes or missing media.
void suppressErrorDialogs();
