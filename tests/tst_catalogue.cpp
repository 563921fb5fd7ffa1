// The real viewer, started as the browser starts it, on bad spawn files: every one must end
// with exit status 1, no signal, a report naming the kind and the place, the window never
// shown, and time and memory in bounds.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Gives `count` fields of ",0", such as ",0,0,0" for 3, to pad a record out to a given number of
// fields.
QByteArray zeros(int count)
{
    QByteArray fields;
    for (int i = 0; i < count; ++i)
        fields += ",0";
    return fields;
}

// An "any" record with `present` vertices (X and Y non-zero), padded with zeros to `fields`.
QByteArray territory(int present, int fields)
{
    QByteArray line("any");
    // Field 2n-1 holds vertex n's X and field 2n its Y, so vertex 2 is at 2000,2000 in fields 3
    // and 4, and field 25 is vertex 13's X.
    for (int n = 1; n <= present; ++n)
        line += "," + QByteArray::number(n * 1000) + "," + QByteArray::number(n * 1000);
    // Pads to `fields` fields in all, counting "any" as field 0: territory(3, 25) is "any", six
    // vertex fields and 18 zeros. Where the vertices already fill more than `fields`, zeros(…)
    // gets a negative count and adds nothing.
    return line + zeros(fields - 1 - 2 * present);
}

struct Outcome {
    // Stays -1 when the viewer is killed for running too long, so any test that compares the exit
    // code fails.
    int exitCode = -1;
    bool crashed = false;
    QString errors;
    bool shown = false;
    qint64 milliseconds = 0;      // from start to end, as the clock on the wall goes
    qint64 cpuMilliseconds = 0;   // the processor time it took, which a busy machine leaves alone
};

// The processor time of the ended child processes so far, in ms.
qint64 childrenCpuMilliseconds()
{
    rusage usage{};
    // Only ended children that have been waited for are counted, and the figure adds up over all
    // of them, so a single run is measured by subtracting the value read before it.
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

} // namespace

class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    void badSpawnFiles_data();
    void badSpawnFiles();
    void graphIsAFolderOrUnreadable();
    void largeSpawnFile();
    void launchCommandLines_data();
    void launchCommandLines();

private:
    // Runs a copy of the viewer in `folder`, where graph.txt is already laid out.
    Outcome run(const QTemporaryDir &folder, const QStringList &arguments = {QStringLiteral("vornex2")});
    void checkBounds(const Outcome &outcome);
};

Outcome TestCatalogue::run(const QTemporaryDir &folder, const QStringList &arguments)
{
    // The viewer is copied into the temporary folder so that folder is its program folder, which
    // is where it looks for graph.txt. A later run in the same folder reuses the copy.
    const QString viewer = folder.filePath(QStringLiteral("spawnmap"));
    if (!QFile::exists(viewer) && !QFile::copy(QStringLiteral(VIEWER_PATH), viewer))
        qFatal("cannot copy the viewer");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the viewer run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A window that got shown would leave this picture behind.
    environment.insert(QStringLiteral("SPAWNMAP_SCREENSHOT"), folder.filePath(QStringLiteral("shown.png")));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    // Read before the start, because the total also holds every viewer run so far.
    const qint64 cpuBefore = childrenCpuMilliseconds();
    QElapsedTimer timer;
    timer.start();
    process.start(viewer, arguments);
    Outcome outcome;
    // On a timeout the process is killed and then waited for, so it is reaped before the next run.
    // The reason is put in `errors`, and `exitCode` keeps -1.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        outcome.errors = QStringLiteral("did not end within 60 s");
        return outcome;
    }
    outcome.milliseconds = timer.elapsed();
    outcome.cpuMilliseconds = childrenCpuMilliseconds() - cpuBefore;
    outcome.exitCode = process.exitCode();
    // CrashExit means the viewer ended by a signal rather than by returning a status.
    outcome.crashed = process.exitStatus() != QProcess::NormalExit;
    outcome.errors = QString::fromUtf8(process.readAllStandardError());
    // The screenshot file only exists if the window was shown.
    outcome.shown = QFile::exists(folder.filePath(QStringLiteral("shown.png")));
    return outcome;
}

void TestCatalogue::checkBounds(const Outcome &outcome)
{
    // Processor time rather than wall time, so a busy test machine does not fail the bound. A
    // failed check here returns from checkBounds alone, and the calling test goes on.
    QVERIFY2(outcome.cpuMilliseconds < 30000, qPrintable(QStringLiteral("%1 ms of processor time").arg(outcome.cpuMilliseconds)));
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // Peak of every viewer run so far, in KiB: far below what a runaway allocation takes.
    QVERIFY2(usage.ru_maxrss < 1500 * 1024, qPrintable(QString::number(usage.ru_maxrss)));
}

void TestCatalogue::badSpawnFiles_data()
{
    QTest::addColumn<QByteArray>("graph");   // null: no graph.txt at all
    QTest::addColumn<QString>("report");     // %1 stands for the viewer's folder

    // A null array writes no graph.txt, so the viewer reports the full path of the missing file.
    QTest::newRow("missing") << QByteArray() << "File not found: cannot find %1/graph.txt";
    QTest::newRow("empty line at the end") << QByteArray("T\r\nsin,0,0\r\n\r\n")
        << "Subscript out of range: graph.txt line 3 is empty, field 0 is needed";
    QTest::newRow("empty line in the middle") << QByteArray("T\r\n\r\nsin,0,0")
        << "Subscript out of range: graph.txt line 2 is empty, field 0 is needed";
    QTest::newRow("empty title") << QByteArray("\r\nsin,0,0")
        << "Subscript out of range: graph.txt line 1 is empty, field 0 is needed";

    // A keyword on its own is a record of one field, field 0, and these keywords need field 1 as
    // well.
    QTest::newRow("Total short") << QByteArray("T\r\nTotal") << "Subscript out of range: graph.txt line 2 has 1 field, field 1 is needed";
    QTest::newRow("Respawn short") << QByteArray("T\r\nRespawn") << "Subscript out of range: graph.txt line 2 has 1 field, field 1 is needed";
    QTest::newRow("Comentario short") << QByteArray("T\r\nComentario") << "Subscript out of range: graph.txt line 2 has 1 field, field 1 is needed";
    QTest::newRow("sin short") << QByteArray("T\r\nsin,0") << "Subscript out of range: graph.txt line 2 has 2 fields, field 2 is needed";
    // Each pair of rows is one field short of what the viewer then asks for. Three vertices in 25
    // fields need field 25. Once field 25, vertex 13's X, is non-zero, field 26 is needed.
    // Thirteen vertices in 27 fields need field 27, and a non-zero field 27 needs field 28.
    QTest::newRow("any short") << "T\r\n" + territory(3, 25) << "Subscript out of range: graph.txt line 2 has 25 fields, field 25 is needed";
    QTest::newRow("any with vertex 13, short") << "T\r\n" + territory(3, 25) + ",5" << "Subscript out of range: graph.txt line 2 has 26 fields, field 26 is needed";
    QTest::newRow("any with vertices 4 to 13, short") << "T\r\n" + territory(13, 27) << "Subscript out of range: graph.txt line 2 has 27 fields, field 27 is needed";
    QTest::newRow("any with vertex 14, short") << "T\r\n" + territory(13, 27) + ",14000" << "Subscript out of range: graph.txt line 2 has 28 fields, field 28 is needed";

    QTest::newRow("sin X") << QByteArray("T\r\nsin,1x,0") << "Type mismatch: graph.txt line 2, field 1 \"1x\" is not a number";
    QTest::newRow("sin Y") << QByteArray("T\r\nsin,1,") << "Type mismatch: graph.txt line 2, field 2 \"\" is not a number";
    // Splitting territory(3, 26) gives its 26 fields, and each row replaces one X or Y of the
    // first three vertices, which are fields 1 to 6.
    for (int field = 1; field <= 6; ++field) {
        QList<QByteArray> fields = territory(3, 26).split(',');
        fields[field] = "abc";
        QTest::addRow("any field %d", field) << "T\r\n" + fields.join(',')
            << QStringLiteral("Type mismatch: graph.txt line 2, field %1 \"abc\" is not a number").arg(field);
    }
    // territory(3, 6) is "any" plus six fields with no padding, so "12abc" lands in field 7,
    // vertex 4's X, and the zeros bring the record to 27 fields.
    QTest::newRow("any vertex 4 X 12abc") << "T\r\n" + territory(3, 6) + ",12abc,1" + zeros(19)
        << "Type mismatch: graph.txt line 2, field 7 \"12abc\" is not a number";

    // The report gives the map column or row the viewer derived from the field, to four decimals.
    QTest::newRow("map X overflows") << QByteArray("T\r\nsin,6399556,0")
        << "Overflow: graph.txt line 2, field 1 \"6399556\" gives map column 32767.5000";
    QTest::newRow("map Y overflows") << QByteArray("T\r\nsin,0,-6829473")
        << "Overflow: graph.txt line 2, field 2 \"-6829473\" gives map row -32768.5025";
    // 1e400 is beyond the largest double, so no column can be derived and the report says so
    // instead.
    QTest::newRow("map X too large for a number") << QByteArray("T\r\nsin,1e400,0")
        << "Overflow: graph.txt line 2, field 1 \"1e400\" is too large";
    // Only field 3, vertex 2's X, changes: the match takes the comma after it, so the ",2000" that
    // follows, vertex 2's Y, is not matched. Only the start of the report is compared, so the
    // column value is not pinned.
    QTest::newRow("placed vertex overflows") << "T\r\n" + territory(3, 26).replace(",2000,", ",9000000,")
        << "Overflow: graph.txt line 2, field 3 \"9000000\" gives map column";
    QTest::newRow("plain arm right") << QByteArray("T\r\nsin,6398700,0") << "Overflow: graph.txt line 2 gives a marker arm column 32768, outside -32768..32767";
    QTest::newRow("plain arm left") << QByteArray("T\r\nsin,-6661200,0") << "Overflow: graph.txt line 2 gives a marker arm column -32769, outside -32768..32767";
    QTest::newRow("plain arm down") << QByteArray("T\r\nsin,0,6304000") << "Overflow: graph.txt line 2 gives a marker arm row 32768, outside -32768..32767";
    QTest::newRow("emphasised arm right") << QByteArray("T\r\nTotal,1\r\nsin,6398300,0") << "Overflow: graph.txt line 3 gives a marker arm column 32768, outside -32768..32767";
    QTest::newRow("emphasised arm up") << QByteArray("T\r\nTotal,1\r\nsin,0,-6828700") << "Overflow: graph.txt line 3 gives a marker arm row -32771, outside -32768..32767";

    QByteArray points("T\r\n");
    for (int i = 0; i < 1001; ++i)
        points += "sin,0,0\r\n";
    QTest::newRow("1001st point") << points
        << "Subscript out of range: graph.txt line 1002 places point 1001, but at most 1000 points fit";
}

void TestCatalogue::badSpawnFiles()
{
    QFETCH(QByteArray, graph);
    QFETCH(QString, report);
    // The folder and everything written into it are removed when the test ends.
    QTemporaryDir folder;
    if (!graph.isNull()) {
        QFile file(folder.filePath(QStringLiteral("graph.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(graph);
    }
    const Outcome outcome = run(folder);
    QVERIFY(!outcome.crashed);
    QCOMPARE(outcome.exitCode, 1);
    // "spawnmap: " is the name of the copied viewer. arg() puts the folder's path in place of %1
    // for the rows that have one.
    QVERIFY2(outcome.errors.contains(QStringLiteral("spawnmap: ") + report.arg(folder.path())), qPrintable(outcome.errors));
    QVERIFY(!outcome.shown);
    checkBounds(outcome);
}

void TestCatalogue::graphIsAFolderOrUnreadable()
{
    QTemporaryDir folder;
    // A folder named graph.txt stands where the file should be.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("graph.txt")));
    Outcome outcome = run(folder);
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.errors.contains(QStringLiteral("File access error: cannot read %1/graph.txt (it is a folder)").arg(folder.path())),
             qPrintable(outcome.errors));
    QVERIFY(!outcome.shown);

    QVERIFY(QDir(folder.path()).rmdir(QStringLiteral("graph.txt")));
    QFile file(folder.filePath(QStringLiteral("graph.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("T\r\nsin,0,0");
    file.close();
    // Clearing every permission makes opening fail for an ordinary user. The skip comes after the
    // folder case, so that case still counts when running as root.
    QVERIFY(file.setPermissions(QFileDevice::Permissions()));
    if (geteuid() == 0)
        QSKIP("permissions do not stop root from reading graph.txt");
    outcome = run(folder);
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.errors.contains(QStringLiteral("File access error: cannot read %1/graph.txt").arg(folder.path())),
             qPrintable(outcome.errors));
}

void TestCatalogue::largeSpawnFile()
{
    // 50 MB of records that start-up reads and ignores, then one bad line at the very end.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("graph.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Big\r\n");
    const QByteArray line("Nota,una linea que nadie lee pero que hay que leer entera,1,2,3,4,5,6,7,8,9\r\n");
    // Integer division, and the blocks below round it down again to a multiple of 1000.
    const int lines = 50 * 1024 * 1024 / line.size();
    QByteArray block;
    for (int i = 0; i < 1000; ++i)
        block += line;
    for (int i = 0; i < lines / 1000; ++i)
        file.write(block);
    file.write("sin,1,x\r\n");
    file.close();
    const Outcome outcome = run(folder);
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.errors.contains(QStringLiteral("Type mismatch: graph.txt line %1, field 2 \"x\"").arg(lines / 1000 * 1000 + 2)),
             qPrintable(outcome.errors));
    checkBounds(outcome);
    rusage usage{};
    // ru_maxrss is the largest peak among all viewer runs so far, not the peak of this one alone.
    getrusage(RUSAGE_CHILDREN, &usage);
    qInfo("50 MB graph.txt: %lld ms, %lld ms of processor time, peak memory of the viewer runs so far %ld KiB",
          outcome.milliseconds, outcome.cpuMilliseconds, usage.ru_maxrss);
}

void TestCatalogue::launchCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Qt's own options are arguments like any other: the browser's command line is "vornex2".
    QTest::newRow("-reverse") << QStringList{"-reverse", "vornex2"};
    QTest::newRow("-style fusion") << QStringList{"-style", "fusion", "vornex2"};
    QTest::newRow("-qwindowtitle") << QStringList{"-qwindowtitle", "X", "vornex2"};
    QTest::newRow("after") << QStringList{"vornex2", "-reverse"};
    QTest::newRow("empty second") << QStringList{"vornex2", ""};
    // Never given to Qt: no platform or display named on the command line is ever opened.
    QTest::newRow("-platform nosuch") << QStringList{"-platform", "nosuch"};
    QTest::newRow("vornex2 -platform nosuch") << QStringList{"vornex2", "-platform", "nosuch"};
    QTest::newRow("-display :999") << QStringList{"-display", ":999"};
    QTest::newRow("-display :999 vornex2") << QStringList{"-display", ":999", "vornex2"};
    QTest::newRow("-platform offscreen vornex2") << QStringList{"-platform", "offscreen", "vornex2"};
}

void TestCatalogue::launchCommandLines()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("graph.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("T\r\nsin,0,0");
    file.close();
    const Outcome outcome = run(folder, arguments);
    // Each of these command lines ends with status 2 and the viewer's own message, and no window
    // is shown.
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY(!outcome.crashed);
    QVERIFY2(outcome.errors.contains(QStringLiteral("Debe ejecutar el programa desde el archivo Vornex2.exe")),
             qPrintable(outcome.errors));
    QVERIFY(!outcome.shown);

    // The same folder opens with the browser's command line.
    QFile::remove(folder.filePath(QStringLiteral("shown.png")));
    // The default arguments are the browser's {"vornex2"}, and the viewer copy already in the
    // folder is reused.
    QCOMPARE(run(folder).exitCode, 0);
}

// The test process itself needs no GUI; the viewer runs as a child with its own platform.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
