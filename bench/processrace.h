#pragma once

#include <QString>
#include <QStringList>

// One run of a program to its end, from just before it is started.
struct ProcessRun {
    bool ok = false;          // ended by itself with status 0 within the time allowed
    double seconds = 0;       // wall time
    long peakKiB = 0;         // peak resident memory (ru_maxrss)
    QString failure;
};

// Runs `program` with `arguments` through the launcher at `launcher`, its environment being
// this one's plus `extraEnvironment` ("NAME=value"), killing it after `timeoutMs`.
ProcessRun runProcess(const QString &launcher, const QString &program, const QStringList &arguments,
                      const QStringList &extraEnvironment, int timeoutMs);
