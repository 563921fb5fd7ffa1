/*
 * Holds one spawn-file line split at commas, turns fields into numbers and builds the place text
 * that raised errors carry. field, strict and prefix all pass through field's range check, so a
 * short line is reported alike whichever conversion asked.
 */
#include "spawnrecord.h"

#include "fieldconversion.h"

#include <QStringTokenizer>

#include <cmath>

void SpawnRecord::assign(const QString &line, const QString &fileName, int lineNumber)
{
    // The fields are views into m_line, so it is stored before splitting and they stay valid until
    // the next assign replaces it.
    m_line = line;
    m_fields.clear();
    // Without this guard an empty line would give one empty field; "a,,b" still gives three, the
    // middle one empty.
    if (!m_line.isEmpty()) {
        for (QStringView field : QStringTokenizer(m_line, u','))
            m_fields.append(field);
    }
    m_fileName = fileName;
    m_lineNumber = lineNumber;
}

QStringView SpawnRecord::field(int index) const
{
    if (index < 0 || index >= m_fields.size()) {
        // A one-field line asked for field 3 reports "has 1 field, field 3 is needed".
        const QString have = m_fields.isEmpty() ? QStringLiteral("is empty")
                                                : QStringLiteral("has %1 field%2")
                                                      .arg(m_fields.size())
                                                      .arg(m_fields.size() == 1 ? "" : "s");
        throw SpawnError(ErrorKind::SubscriptOutOfRange,
                         QStringLiteral("%1, field %2 is needed").arg(have).arg(index), where());
    }
    return m_fields[index];
}

double SpawnRecord::strict(int index) const
{
    const std::optional<double> value = strictNumber(field(index));
    if (!value)
        throw SpawnError(ErrorKind::TypeMismatch, QStringLiteral("is not a number"), where(index));
    // A number too large comes back infinite and is reported as Overflow rather than TypeMismatch.
    if (!std::isfinite(*value))
        throw SpawnError(ErrorKind::Overflow, QStringLiteral("is too large"), where(index));
    return *value;
}

double SpawnRecord::prefix(int index) const
{
    return numericPrefixValue(field(index));
}

QString SpawnRecord::where() const
{
    return QStringLiteral("%1 line %2").arg(m_fileName).arg(m_lineNumber);
}

QString SpawnRecord::where(int index) const
{
    // A missing field shows as empty quotes; line feeds become \n so the report stays on one line,
    // and text past 40 characters is cut with "...".
    QString text = index < m_fields.size() ? m_fields[index].toString() : QString();
    text.replace(u'\n', QStringLiteral("\\n"));
    if (text.size() > 40)
        text = text.left(40) + QStringLiteral("...");
    return QStringLiteral("%1, field %2 \"%3\"").arg(where()).arg(index).arg(text);
}
