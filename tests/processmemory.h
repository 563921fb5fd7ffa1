#pragma once

#include <QByteArray>
#include <QFile>

// The test program's own memory, where the system tells it (Linux's /proc); -1 elsewhere.
namespace ProcessMemory {

inline qint64 statusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resident now, in KiB.
inline qint64 residentKiB()
{
    return statusKiB("VmRSS");
}

// The most resident since the last resetPeak(), in KiB.
inline qint64 peakKiB()
{
    return statusKiB("VmHWM");
}

// Starts the peak afresh from what is resident now; false where that cannot be done.
inline bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace ProcessMemory
