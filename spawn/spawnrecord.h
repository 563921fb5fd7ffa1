#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The comma-separated fields of the spawn-file line being handled, with where that line
// came from so that every error names its file, line and field.
class SpawnRecord {
public:
    SpawnRecord() = default;

    // Splits `line` at every comma; no trimming, and an empty line has no fields at all.
    void assign(const QString &line, const QString &fileName, int lineNumber);

    qsizetype count() const { return m_fields.size(); }
    // Field `index`, valid until the next assign; raises SubscriptOutOfRange when the line
    // is too short.
    QStringView field(int index) const;
    // The field by the strict conversion; raises TypeMismatch (not a number) or Overflow.
    double strict(int index) const;
    // The field's numeric-prefix value; only a missing field can fail.
    double prefix(int index) const;

    // "graph.txt line 4"
    QString where() const;
    // "graph.txt line 4, field 2 "12abc""
    QString where(int index) const;

private:
    // Views into m_line: a line's fields cost no allocation of their own.
    QString m_line;
    QList<QStringView> m_fields;
    QString m_fileName;
    int m_lineNumber = 0;
};

// Runs `body`; an error from it that does not yet say where it happened is given the text
// that `where()` returns. The text is only made when there is an error: the readers pass
// here for every field.
template<typename Where, typename Body>
void locateErrors(Where &&where, Body &&body);

#include "spawnerror.h"

template<typename Where, typename Body>
void locateErrors(Where &&where, Body &&body)
{
    try {
        body();
    } catch (SpawnError &error) {
        if (error.where().isEmpty())
            error.setWhere(where());
        throw;
    }
}
