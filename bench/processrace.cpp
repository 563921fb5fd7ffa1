/*
 * Runs a program through the launcher, which prints "SECONDS PEAK_KIB STATUS", and turns that line
 * into a ProcessRun. `failure` is set on any problem, and `ok` holds only when none occurred.
 */
#include "processrace.h"

#include <QProcess>
#include <QProcessEnvironment>

ProcessRun runProcess(const QString &launcher, const QString &program, const QStringList &arguments,
                      const QStringList &extraEnvironment, int timeoutMs)
{
    ProcessRun run;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : extraEnvironment)
        environment.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    process.setProcessEnvironment(environment);
    process.start(launcher, QStringList{QString::number(timeoutMs), program} + arguments);
    // The extra ten seconds let the launcher kill the program at its own limit and still report. A
    // nonzero launcher exit means it could not start the program.
    if (!process.waitForFinished(timeoutMs + 10000) || process.exitCode() != 0) {
        run.failure = QStringLiteral("cannot run %1 through %2: %3").arg(program, launcher,
                                                                          QString::fromLocal8Bit(process.readAllStandardError()));
        return run;
    }
    // simplified() trims the trailing newline and collapses the spaces before splitting.
    const QStringList figures = QString::fromLatin1(process.readAllStandardOutput()).simplified().split(u' ');
    if (figures.size() != 3) {
        run.failure = QStringLiteral("unexpected launcher output for %1").arg(program);
        return run;
    }
    run.seconds = figures[0].toDouble();
    run.peakKiB = figures[1].toLong();
    const int status = figures[2].toInt();
    // The launcher reports -1 when the program was killed at the limit or by a signal. Otherwise
    // it reports the program's exit status.
    if (status != 0)
        run.failure = status < 0 ? QStringLiteral("%1 did not end by itself within %2 ms").arg(program).arg(timeoutMs)
                                 : QStringLiteral("%1 ended with status %2").arg(program).arg(status);
    run.ok = run.failure.isEmpty();
    return run;
}
