#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A program's memory, the test's own unless `process` names another's id, where the system
// tells it (Linux's /proc); -1 elsewhere.
namespace ProcessMemory {

inline qint64 statusKiB(const QByteArray &field, const QString &process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resident now, in KiB.
inline qint64 residentKiB(const QString &process = QStringLiteral("self"))
{
    return statusKiB("VmRSS", process);
}

// The most resident since the last resetPeak(), in KiB.
inline qint64 peakKiB(const QString &process = QStringLiteral("self"))
{
    return statusKiB("VmHWM", process);
}

// Starts the peak afresh from what is resident now; false where that cannot be done.
inline bool resetPeak(const QString &process = QStringLiteral("self"))
{
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(process));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace ProcessMemory
