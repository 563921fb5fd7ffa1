#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>

#include <cstdio>

// What differs between Windows and Linux, kept in this one place.

// The command line's arguments as the process received them, before Qt takes out its own
// options (-style, -reverse, -qwindowtitle ...). On Windows: the text after the program name
// in the process's command line, less the blanks that separate them, as one argument (quotes
// kept); on Linux: argv after the program name.
QStringList launchArguments(int argc, char *argv[]);

// The command line's arguments one by one, every letter intact, before Qt takes out its own
// options: on Windows as the system splits its Unicode command line, on Linux argv after the
// program name.
QStringList programArguments(int argc, char *argv[]);

// The file or folder at `path` as the file system knows it (volume and file index on Windows,
// device and inode elsewhere), whatever letter case, links or short names name it; empty when
// it cannot be found.
QByteArray fileIdentity(const QString &path);

// Whether `a` and `b` name one existing file, whatever the names: letter case where the file
// system ignores it, short names, links, "..". False when either is missing.
bool sameFile(const QString &a, const QString &b);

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

// A picture of `size` in 32-bit `format` for a decoder to write into at once: its memory handed
// out in one call and, where the system allows, in huge pages (Linux), since a plain
// decoding spends most of its time on the system handing memory out a small page at a time as
// it is first written. Null where that cannot be had: the decoder then allocates as usual.
QImage preparedPicture(QSize size, QImage::Format format);

// Hands the pages of the program file that hold `data` (`size` bytes, not read again) back to
// the system, which reads them from the file again should anything ask; nothing where the
// system has no such means.
void releaseFilePages(const uchar *data, qint64 size);
