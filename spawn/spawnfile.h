#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Sequential reader of a spawn description file. The browser writes Windows-1252; a file
// that is valid UTF-8 as a whole is read as UTF-8.
//
// A line ends at a carriage return; a line feed right after it belongs to the terminator,
// a lone line feed stays in the line. A terminator at the very end makes no extra line.
class SpawnFile {
public:
    // Opens and reads the file; raises FileNotFound or FileAccess.
    explicit SpawnFile(const QString &path);
    // Reads from memory, for callers that already hold the bytes.
    SpawnFile(QByteArray bytes, QString displayName);

    // Next line without its terminator; false at the end of the file.
    bool readLine(QString &line);
    // 1-based number of the line last read.
    int lineNumber() const { return m_lineNumber; }
    // Name used in error reports, e.g. "graph.txt".
    const QString &displayName() const { return m_displayName; }

private:
    QByteArray m_bytes;
    QString m_displayName;
    qsizetype m_pos = 0;
    int m_lineNumber = 0;
    bool m_utf8 = false;
};

// Opens the spawn file afresh, for a reader that goes through it from its first line.
using SpawnFileOpener = std::function<SpawnFile()>;
