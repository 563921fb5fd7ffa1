/*
 * Checks the exporter at several levels: renderExport's pixels against positions worked out by
 * hand, parseExportArguments' reports, and the writers' refusal to replace any input under any
 * name. It also checks the format chosen by extension, native paths in reports and
 * pictureFileName's sanitising. The exporter program itself is run with QProcess to check exit
 * statuses 0, 1 and 2 and the text on its standard output and error. Several tests write a spawn
 * file from kGraph into a QTemporaryDir, so each test's files stay apart and are removed when it
 * ends.
 */
#include "spawn/spawnerror.h"
#include "view/exporter.h"
#include "view/picturefile.h"
#include "decode/worldmap.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstring>

class TestExport : public QObject {
    Q_OBJECT

private slots:
    void pixelsAsWorkedOut_data();
    void pixelsAsWorkedOut();
    void arguments_data();
    void arguments();
    void writesAtomicallyAndNeverOverInputs();
    void neverOverAnInputByAnotherName_data();
    void neverOverAnInputByAnotherName();
    void program();
    void writeErrorsInTheSystemsWords_data();
    void writeErrorsInTheSystemsWords();
    void reasonsWithNativePaths_data();
    void reasonsWithNativePaths();
    void existingFileNamedOneWay();
    void formatByExtension_data();
    void formatByExtension();
    void pictureFileNames_data();
    void pictureFileNames();
};

// The exporter program. As a Windows program under Wine the test may stand on another drive
// than the build folder once it has changed its working folder; the exporter is beside it there.
static QString exporterPath()
{
    // EXPORTER_PATH is a macro given at build time; if nothing exists there, the same file name is
    // looked for in the test program's own folder.
    const QString path = QStringLiteral(EXPORTER_PATH);
    if (QFileInfo::exists(path))
        return path;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QFileInfo(path).fileName());
}

// CRLF lines: a title, a total, one "sin" point and one "any" line whose first six numbers are the
// three corners worked out below and whose other numbers are zeros.
static const QByteArray kGraph =
    "Export\r\nTotal,1\r\nsin,10000,-20000\r\nany,4200,-21500,9800,-24800,16400,-23100,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";

// Where kGraph's shapes fall, worked out by hand from the transforms and drawing rules.
// On the map: world X 10000 is column 1808 / 360338 * (131072 + 10000) = 707.83, so 708; world
// Y -20000 is row 2616 / 524288 * (262144 - 20000) = 1208.22, so 1208. The outline's first two
// corners, (4200, -21500), (9800, -24800) and (16400, -23100), are (679, 1201), (707, 1184)
// and (740, 1193). Start-up centres
// the view on the points placed, columns 679 to 740 and rows 1184 to 1208: 679 + 61 / 2 - 384
// = 325.5, so 326 (halves to even), and 1184 + 24 / 2 - 256.5 = 939.5, so 940. On tile 20_17,
// 700 by 600, whose world origin is (4 * 32758 - 131072, 7 * 32758 - 262144) = (-40, -32838):
// (10040 * 700 / 32758, 12838 * 600 / 32758) = (214.54, 235.14), so (215, 235); the corners
// (91, 208), (210, 147) and (351, 178). Each edge sets its first end, so every corner is set.
void TestExport::pixelsAsWorkedOut_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("marker");
    QTest::addColumn<QList<QPoint>>("corners");
    const QList<QPoint> mapCorners{{679, 1201}, {707, 1184}, {740, 1193}};
    QTest::newRow("world map") << "map" << QSize(1808, 2616) << QPoint(708, 1208) << mapCorners;
    // The view's top-left on the map, from the start-up centring worked out above; each map pixel
    // minus it gives the view pixel, so (679, 1201) becomes (353, 261).
    const QPoint view(326, 940);
    QList<QPoint> viewCorners;
    for (const QPoint &corner : mapCorners)
        viewCorners << corner - view;
    // The marker (708, 1208) falls at (382, 268) in the 752 by 496 view.
    QTest::newRow("start view") << "view" << QSize(752, 496) << QPoint(708, 1208) - view << viewCorners;
    QTest::newRow("tile") << "tile" << QSize(700, 600) << QPoint(215, 235)
                          << QList<QPoint>{{91, 208}, {210, 147}, {351, 178}};
}

void TestExport::pixelsAsWorkedOut()
{
    QFETCH(QString, what);
    QFETCH(QSize, size);
    QFETCH(QPoint, marker);
    QFETCH(QList<QPoint>, corners);
    QTemporaryDir folder;
    // The maps folder below is the relative "tiles", so it resolves against the current folder set
    // here.
    QVERIFY(QDir::setCurrent(folder.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("tiles")));
    // One plain colour, so the pixel checked at 600, 500 can be compared against it.
    QImage tile(700, 600, QImage::Format_RGB32);
    tile.fill(QColor(30, 60, 90));
    QVERIFY(tile.save(QStringLiteral("tiles/20_17.jpg")));
    QFile graph(folder.filePath(QStringLiteral("graph.txt")));
    // write returns the bytes written; comparing them with the size catches a short write.
    QVERIFY(graph.open(QIODevice::WriteOnly) && graph.write(kGraph) == kGraph.size());
    graph.close();

    ExportOptions options;
    options.graphPath = graph.fileName();
    options.mapsFolder = QStringLiteral("tiles");
    options.view = what == u"view";
    if (what == u"tile")
        options.tile = QStringLiteral("20_17");
    QString error;
    // On success the error text stays empty; any report is printed by the check below.
    const QImage exported = renderExport(options, loadWorldMap(), error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Through the PNG file, losslessly.
    const QString out = folder.filePath(QStringLiteral("out.png"));
    // PNG is lossless, so the file read back must match the rendered image exactly; the spawn file
    // is named as an input so it cannot be the output.
    writePngAtomically(exported, out, {options.graphPath});
    const QImage written(out);
    QCOMPARE(written.size(), size);
    QCOMPARE(written.convertToFormat(QImage::Format_RGB32), exported.convertToFormat(QImage::Format_RGB32));

    // The mask drops alpha, so comparisons use RGB alone.
    const auto colourAt = [&](QPoint at) { return written.pixel(at) & 0xffffff; };
    // The marker is a red cross reaching 6 pixels from its centre on each axis; 7 pixels out the
    // checks expect another colour.
    for (int d = -6; d <= 6; ++d) {
        QCOMPARE(colourAt(marker + QPoint(d, 0)), 0xff0000u);
        QCOMPARE(colourAt(marker + QPoint(0, d)), 0xff0000u);
    }
    QVERIFY(colourAt(marker + QPoint(7, 0)) != 0xff0000u);
    QVERIFY(colourAt(marker + QPoint(0, 7)) != 0xff0000u);
    QVERIFY(colourAt(marker + QPoint(-7, 0)) != 0xff0000u);
    for (const QPoint &corner : corners)
        QCOMPARE(colourAt(corner), 0x00ff00u);
    if (what == u"tile") {
        // Beside the shapes the tile shows as it decodes.
        const QRgb plain = written.pixel(600, 500);
        // The tile went through JPEG, so each channel may stray by 2 from the colour saved.
        QVERIFY(qAbs(qRed(plain) - 30) <= 2 && qAbs(qGreen(plain) - 60) <= 2 && qAbs(qBlue(plain) - 90) <= 2);
    }
}

void TestExport::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // Each row gives the arguments and the exact report; an empty report means the parse succeeds.
    QTest::newRow("unknown option") << QStringList{"--scale", "-o", "x.png"} << "Unknown option 'scale'.";
    QTest::newRow("bad level") << QStringList{"--zoom", "33", "-o", "x.png"}
                               << "Option '--zoom' needs one of 100, 50, 25, whole, not '33'.";
    // With the level left out, the next argument "-o" is taken as the level and refused.
    QTest::newRow("level left out") << QStringList{"--zoom", "-o", "x.png"}
                                    << "Option '--zoom' needs one of 100, 50, 25, whole, not '-o'.";
    QTest::newRow("no output") << QStringList{"--view"} << "Missing option '-o OUT.png'.";
    QTest::newRow("bad tile") << QStringList{"--tile", "20-17", "-o", "x.png"}
                              << "Option '--tile' needs COLUMN_ROW, such as 20_17, not '20-17'.";
    QTest::newRow("view and tile") << QStringList{"--view", "--tile", "20_17", "-o", "x.png"}
                                   << "Options '--view' and '--tile' cannot be used together.";
    QTest::newRow("missing value") << QStringList{"-o"} << "Missing value after '-o'.";
    // Only this row succeeds; it is the one whose fields are checked one by one below.
    QTest::newRow("fine") << QStringList{"--tile", "20_17", "--maps", "m", "--zoom", "whole", "-o", "x.png"} << "";
}

void TestExport::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QString got;
    bool help = false;
    // The spawn file's path is passed apart from the arguments and copied into graphPath.
    const auto options = parseExportArguments(arguments, QStringLiteral("/p/graph.txt"), got, help);
    QCOMPARE(got, error);
    // Options are returned exactly when no report is given.
    QCOMPARE(options.has_value(), error.isEmpty());
    if (options) {
        QCOMPARE(options->graphPath, QStringLiteral("/p/graph.txt"));
        QCOMPARE(options->tile.value_or(QString()), QStringLiteral("20_17"));
        QCOMPARE(options->mapsFolder, QStringLiteral("m"));
        QCOMPARE(options->output, QStringLiteral("x.png"));
        QCOMPARE(options->zoom, QStringLiteral("whole"));
    }
}

void TestExport::writesAtomicallyAndNeverOverInputs()
{
    QTemporaryDir dir;
    const QString graph = dir.filePath(QStringLiteral("graph.txt"));
    QFile file(graph);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kGraph);
    file.close();
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);

    // Output and input are the same path; the next call names it through "./", so the refusal
    // cannot rest on comparing strings alone.
    QVERIFY_THROWS_EXCEPTION(SpawnError, writePngAtomically(picture, graph, {graph}));
    QVERIFY_THROWS_EXCEPTION(SpawnError, writePngAtomically(picture, dir.filePath(QStringLiteral("./graph.txt")), {graph}));
    QFile again(graph);
    QVERIFY(again.open(QIODevice::ReadOnly));
    // Both refusals leave the spawn file byte for byte as written.
    QCOMPARE(again.readAll(), kGraph);

    // An earlier picture is replaced whole, and nothing else is left in the folder.
    const QString out = dir.filePath(QStringLiteral("out.png"));
    QFile old(out);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    writePngAtomically(picture, out, {graph});
    QCOMPARE(QImage(out).size(), QSize(20, 10));
    // Listing hidden files too shows that no temporary file is left beside the output.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"graph.txt", "out.png"}));
    // A folder that does not exist: an error, and no file anywhere.
    QVERIFY_THROWS_EXCEPTION(SpawnError, writePngAtomically(picture, dir.filePath(QStringLiteral("no/out.png")), {graph}));
}

void TestExport::neverOverAnInputByAnotherName_data()
{
    QTest::addColumn<QString>("name");   // the output's name for the spawn file "spawn-file.txt"
    QTest::newRow("same name") << "spawn-file.txt";
    QTest::newRow("through .") << "./spawn-file.txt";
    QTest::newRow("through a folder and ..") << "sub/../spawn-file.txt";
    // On a file system that tells case apart these names are other files and the write succeeds;
    // sameFileThere below picks the expected outcome.
    QTest::newRow("other letter case") << "SPAWN-FILE.TXT";
    QTest::newRow("mixed letter case") << "Spawn-File.Txt";
    QTest::newRow("symbolic link") << "symbolic";
    QTest::newRow("hard link") << "hard";
    QTest::newRow("short name") << "short";
}

void TestExport::neverOverAnInputByAnotherName()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    const QString input = dir.filePath(QStringLiteral("spawn-file.txt"));
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kGraph);
    file.close();
    // For the link and short-name rows this path is replaced or made into a link below.
    QString output = dir.filePath(name);
    if (name == u"symbolic" || name == u"hard") {
#ifdef Q_OS_WIN
        // On Windows only the hard link is made here, so the symbolic row is skipped.
        const bool made = name == u"hard" && CreateHardLinkW(reinterpret_cast<const wchar_t *>(output.utf16()),
                                                             reinterpret_cast<const wchar_t *>(input.utf16()), nullptr);
#else
        // ::link makes a hard link; QFile::link makes a symbolic one.
        const bool made = name == u"hard" ? ::link(QFile::encodeName(input), QFile::encodeName(output)) == 0
                                          : QFile::link(input, output);
#endif
        if (!made)
            QSKIP("no such link on this system");
    } else if (name == u"short") {
#ifdef Q_OS_WIN
        wchar_t shortName[MAX_PATH];
        // The return value is the length without the terminating null, and zero on failure.
        const DWORD length = GetShortPathNameW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(input).utf16()),
                                               shortName, MAX_PATH);
        output = QString::fromWCharArray(shortName, int(length));
        // A name equal to the long one means no short name exists, so nothing would be tested.
        if (length == 0 || QFileInfo(output).fileName() == QFileInfo(input).fileName())
            QSKIP("the file system gives the file no short name");
#else
        QSKIP("short names are Windows'");
#endif
    }
    // Where the file system tells letter case apart, another case is another file: written.
    const bool sameFileThere = QFileInfo::exists(output) && QFileInfo(output).size() == kGraph.size();
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    try {
        writePngAtomically(picture, output, {input});
        // The write went through although the output was the input under another name.
        QVERIFY2(!sameFileThere, "wrote over the input");
        QCOMPARE(QImage(output).size(), QSize(20, 10));
    } catch (const SpawnError &error) {
        QVERIFY2(sameFileThere, qPrintable(error.report()));
        // The report names the output in native form, as the caller gave it.
        QCOMPARE(error.report(), QStringLiteral("File access error: %1 is an input; refusing to write over it")
                                     .arg(QDir::toNativeSeparators(output)));
    }
    // Whatever the row, the input must be unchanged afterwards.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kGraph);
}

void TestExport::program()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("graph.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("T\r\nsin,1,x\r\n");
    file.close();
    const QString out = dir.filePath(QStringLiteral("out.png"));
    QFile old(out);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    QProcess exporter;
    exporter.start(exporterPath(), {"--graph", file.fileName(), "-o", out});
    QVERIFY2(exporter.waitForFinished(30000), qPrintable(exporter.errorString()));
    // Status 1 is what a bad input ends the program with.
    QCOMPARE(exporter.exitCode(), 1);
    QVERIFY(exporter.readAllStandardError().contains("Type mismatch: graph.txt line 2, field 2 \"x\" is not a number"));
    // A failed export leaves an earlier picture alone.
    QVERIFY(old.open(QIODevice::ReadOnly));
    // The earlier picture is left as it was, since the failure comes before any writing.
    QCOMPARE(old.readAll(), QByteArray("old"));

    // A tile the viewer would refuse ends the exporter with status 1 and the same report.
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("maps")));
    QByteArray tile;
    {
        // The buffer sits in a scope of its own so it is closed before the bytes are edited.
        QBuffer buffer(&tile);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(small.save(&buffer, "JPEG"));
    }
    // FF C0 opens a baseline JPEG frame header; after it come a two-byte length and a one-byte
    // precision, so the big-endian height starts at offset 5 and the width at 7.
    const qsizetype frame = tile.indexOf("\xff\xc0");
    QVERIFY(frame > 0);
    for (int i : {5, 7}) {   // height, then width: 30000 each
        // High byte first: 30000 is 0x7530, so 0x75 then 0x30.
        tile[frame + i] = char(30000 >> 8);
        tile[frame + i + 1] = char(30000 & 0xff);
    }
    QFile big(dir.filePath(QStringLiteral("maps/20_17.jpg")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write(tile);
    big.close();
    // Opening WriteOnly truncates the file, so the bad graph is replaced by a valid one.
    file.open(QIODevice::WriteOnly);
    file.write("T\r\nsin,10000,-20000\r\n");
    file.close();
    // The report names the tile by the relative path maps/20_17.jpg, so the program runs in the
    // folder that holds maps.
    exporter.setWorkingDirectory(dir.path());
    exporter.start(exporterPath(), {"--graph", file.fileName(), "--tile", "20_17", "-o", out});
    QVERIFY2(exporter.waitForFinished(30000), qPrintable(exporter.errorString()));
    QCOMPARE(exporter.exitCode(), 1);
    const QByteArray report = exporter.readAllStandardError();
    // 30000 by 30000 is 900000000 pixels, above the limit named; native separators make the path
    // match on Windows.
    QVERIFY2(report.contains(QDir::toNativeSeparators(QStringLiteral("Bad picture: maps/20_17.jpg is 30000 by 30000 pixels, more than the 268435456 pixels")).toUtf8()),
             report.constData());

    // Qt's own options are the exporter's unknown ones.
    exporter.start(exporterPath(), {"-style", "fusion", "-o", out});
    QVERIFY2(exporter.waitForFinished(30000), qPrintable(exporter.errorString()));
    // Status 2 marks a usage error; "-style" is read as the single-letter options s, t, y, l and
    // e.
    QCOMPARE(exporter.exitCode(), 2);
    const QByteArray unknown = exporter.readAllStandardError();
    QVERIFY2(unknown.contains("spawnmap-export: Unknown options: s, t, y, l, e.") && unknown.contains("Usage:"), unknown.constData());

    // A level there is none of, with the levels there are.
    exporter.start(exporterPath(), {"--zoom", "10", "-o", out});
    QVERIFY2(exporter.waitForFinished(30000), qPrintable(exporter.errorString()));
    QCOMPARE(exporter.exitCode(), 2);
    QVERIFY(exporter.readAllStandardError().startsWith("spawnmap-export: Option '--zoom' needs one of 100, 50, 25, whole, not '10'."));

    exporter.start(exporterPath(), {"--version"});
    QVERIFY2(exporter.waitForFinished(30000), qPrintable(exporter.errorString()));
    QCOMPARE(exporter.exitCode(), 0);
    // --version prints the name and number on standard output and ends with status 0.
    QCOMPARE(exporter.readAllStandardOutput().trimmed(), QByteArray("spawnmap-export 1.0.0"));
}

void TestExport::writeErrorsInTheSystemsWords_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    // A file system that is full, as small as a memory one can be made, mounted where only
    // the exporter sees it: in a namespace of its own, where the user is root of its own.
    QTest::newRow("full disk") << "full" << "No space left on device";
    // Where no file system can be mounted, a limit on the size of a file fails the writing
    // the same way, midway.
    QTest::newRow("file size limit") << "limit" << "File too large";
}

void TestExport::writeErrorsInTheSystemsWords()
{
    // A picture that cannot be written whole is reported with the system's words, as a folder
    // that cannot be written is, and nothing is left where it was to go.
#ifdef Q_OS_WIN
    QSKIP("the test mounts a file system or limits a file's size, as Linux does");
#else
    QFETCH(QString, how);
    QFETCH(QString, reason);
    const QString shell = QStringLiteral("/bin/sh");
    // An empty string when unshare is not on the search path.
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    QTemporaryDir dir;
    const QString graph = dir.filePath(QStringLiteral("graph.txt"));
    QFile file(graph);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kGraph);
    file.close();
    // The folder the picture is written into, and in the "full" case the mount point.
    const QString out = dir.filePath(QStringLiteral("pictures"));
    QVERIFY(QDir().mkpath(out));
    const QString picture = out + QStringLiteral("/mapa.png");
    // What the folder holds once the exporter has ended, listed where it ran.
    const QString script = QStringLiteral("\"$@\"; echo \"status $?\"; ls -A \"%1\"").arg(out);
    QProcess exporter;
    exporter.setWorkingDirectory(dir.path());
    if (how == u"full") {
        // A trial run of "unshare -rm true" shows whether a user and mount namespace can be had at
        // all.
        if (unshare.isEmpty() || QProcess::execute(unshare, {"-rm", "true"}) != 0)
            QSKIP("no mount namespace of its own can be had here");
        // The tmpfs of 64k covers the pictures folder only inside the namespace, and the listing
        // runs there too, so it sees the full file system.
        exporter.start(unshare, QStringList{"-rm", shell, "-c",
                                            QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"%1\" && ").arg(out) + script,
                                            "sh", exporterPath(), "--graph", graph, "-o", picture});
    } else {
        // SIGXFSZ would end the exporter; ignored, the writing fails with EFBIG instead.
        exporter.start(shell, QStringList{"-c", QStringLiteral("trap '' XFSZ; ulimit -f 64; ") + script, "sh",
                                          exporterPath(), "--graph", graph, "-o", picture});
    }
    QVERIFY2(exporter.waitForFinished(60000), qPrintable(exporter.errorString()));
    const QString listed = QString::fromLocal8Bit(exporter.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(exporter.readAllStandardError());
    // A failed mount would print "mount:" and the later checks would mean nothing.
    QVERIFY2(!errors.contains(u"mount:"), qPrintable(errors));
    // Status 1, and ls printed nothing because nothing was left in the folder.
    QCOMPARE(listed, QStringLiteral("status 1\n"));
    // The report ends with the system's own words for the error, as given in the row's reason.
    QCOMPARE(errors, QStringLiteral("spawnmap-export: File access error: %1 cannot be written: %2\n").arg(picture, reason));
    // Checked from outside the namespace, where the folder itself must also be empty.
    QCOMPARE(QDir(out).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
#endif
}

void TestExport::reasonsWithNativePaths_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    // Qt's text names the file with "/" on Windows too.
    QTest::newRow("Qt's form on Windows") << "Existing file C:/Mis mapas/lobo.png is not writable" << "C:/Mis mapas/lobo.png"
                                          << "\\" << "Existing file C:\\Mis mapas\\lobo.png is not writable";
    QTest::newRow("the path given natively") << "Existing file C:/Mis mapas/lobo.png is not writable"
                                             << "C:\\Mis mapas\\lobo.png" << "\\"
                                             << "Existing file C:\\Mis mapas\\lobo.png is not writable";
    // Each occurrence of the path is rewritten.
    QTest::newRow("twice") << "C:/x/a.png, C:/x/a.png" << "C:/x/a.png" << "\\" << "C:\\x\\a.png, C:\\x\\a.png";
    // A path other than the one given is left as it is.
    QTest::newRow("another file's path alone") << "C:/x/b.png" << "C:/x/a.png" << "\\" << "C:/x/b.png";
    QTest::newRow("the system's words") << "Access is denied." << "C:/x/a.png" << "\\" << "Access is denied.";
    // With "/" as the separator nothing changes.
    QTest::newRow("on Linux") << "Existing file /home/ana/lobo.png is not writable" << "/home/ana/lobo.png" << "/"
                              << "Existing file /home/ana/lobo.png is not writable";
}

void TestExport::reasonsWithNativePaths()
{
    QFETCH(QString, reason);
    QFETCH(QString, path);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    // Only the first character of the separator column is used.
    QCOMPARE(withNativePath(reason, path, separator.at(0)), expected);
}

void TestExport::existingFileNamedOneWay()
{
    // A file that is there and cannot be written (on Windows, a read-only one), named as Qt's
    // save dialog gives it, with "/": the report names it in the system's form alone, the
    // reason included.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("solo lectura.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    // Leaves only read permission, so writing over the file fails for most users.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
    // Restores write permission on leaving, so QTemporaryDir can remove the file.
    const auto writable = qScopeGuard([&] { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); });
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QString report;
    try {
        // The path with "/" as Qt's save dialog gives it, even on Windows.
        writePictureAtomically(picture, QDir::fromNativeSeparators(path), {});
    } catch (const SpawnError &error) {
        report = error.report();
    }
    // A user who can write over a read-only file, such as root on Linux, gets no report, so there
    // is nothing to check.
    if (report.isEmpty())
        QSKIP("this user writes over a read-only file");
    const QString native = QDir::toNativeSeparators(path);
    QVERIFY2(report.startsWith(QStringLiteral("File access error: %1 cannot be written: ").arg(native)), qPrintable(report));
    // Every mention of the file name must come inside the native path, so no "/" form is left in
    // the reason.
    QVERIFY2(report.count(QStringLiteral("solo lectura.png")) == report.count(native), qPrintable(report));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The refused write leaves the old bytes in place.
    QCOMPARE(file.readAll(), QByteArray("old"));
}

void TestExport::formatByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");   // what is written; empty: refused
    QTest::newRow("png") << "mapa.png" << QByteArray("png");
    QTest::newRow("PNG") << "Mapa.PNG" << QByteArray("png");
    QTest::newRow("jpg") << "mapa.jpg" << QByteArray("jpeg");
    QTest::newRow("jpeg") << "mapa.jpeg" << QByteArray("jpeg");
    QTest::newRow("JPG") << "MAPA.JPG" << QByteArray("jpeg");
    QTest::newRow("bmp") << "mapa.bmp" << QByteArray("bmp");
    // Only the last extension counts, so the dot inside the name is of no matter.
    QTest::newRow("a dot before it") << "lobo.gris.bmp" << QByteArray("bmp");
    QTest::newRow("gif") << "mapa.gif" << QByteArray();
    QTest::newRow("txt") << "mapa.txt" << QByteArray();
    // "png" in the middle is not the extension, so the name is refused.
    QTest::newRow("png in the middle") << "mapa.png.txt" << QByteArray();
    QTest::newRow("ends in a dot") << "mapa." << QByteArray();
    QTest::newRow("no extension") << "mapa" << QByteArray();
}

void TestExport::formatByExtension()
{
    // The name's extension decides what is written: PNG, JPEG or BMP, each read back as that
    // format; any other is refused with a clear report, and nothing is written.
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // A red square on blue, on JPEG's blocks: what JPEG keeps at high quality.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(30, 60, 90));
    for (int y = 16; y < 32; ++y)
        for (int x = 16; x < 32; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    QString report;
    try {
        writePictureAtomically(picture, path, {});
    } catch (const SpawnError &error) {
        report = error.report();
    }
    if (format.isEmpty()) {
        QCOMPARE(report, QStringLiteral("File access error: %1 cannot be written: pictures are saved as .png, .jpg, "
                                        ".jpeg or .bmp, and the name ends in none of these")
                             .arg(QDir::toNativeSeparators(path)));
        // A refused name leaves the folder empty, with no temporary file either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
        return;
    }
    QVERIFY2(report.isEmpty(), qPrintable(report));
    QImageReader reader(path);
    // By its bytes, not its name.
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), format);
    const QImage written = reader.read().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(written.size(), picture.size());
    if (format == "jpeg") {
        // At high quality: every pixel's colour close to what it was, but at the square's
        // edges, which JPEG's halved colour resolution softens.
        const QRect edges(14, 14, 20, 20), inside(18, 18, 12, 12);
        int worst = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const QRgb a = written.pixel(x, y), b = picture.pixel(x, y);
                // The largest difference in any one channel at this pixel.
                const int off = std::max({qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
                if (!edges.contains(x, y) || inside.contains(x, y))
                    worst = std::max(worst, off);
            }
        // At most 3 per channel away from the edges.
        QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
    } else {
        // PNG and BMP are lossless, so the images must be equal.
        QCOMPARE(written, picture);
    }
    // Only the picture itself is left, no temporary file beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList{name});
}

void TestExport::pictureFileNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("as it is") << QStringLiteral("Lobo gris   ( Total = 1 )") << QStringLiteral("Lobo gris   ( Total = 1 ).png");
    QTest::newRow("letters kept") << QStringLiteral("Ñandú") << QStringLiteral("Ñandú.png");
    // Each character that no file name may hold becomes "_".
    QTest::newRow("what no name holds") << QStringLiteral("a/b\\c:d*e?f\"g<h>i|j\tk") << QStringLiteral("a_b_c_d_e_f_g_h_i_j_k.png");
    // Slashes become "_" while the dots stay, so the name cannot leave the folder.
    QTest::newRow("up the folders") << QStringLiteral("../../x") << QStringLiteral(".._.._x.png");
    // Leading and trailing blanks and trailing dots are dropped.
    QTest::newRow("dots and blanks at the end") << QStringLiteral(" Rata. . ") << QStringLiteral("Rata.png");
    // A device name gets "_" right after it.
    QTest::newRow("a device's name") << QStringLiteral("con") << QStringLiteral("con_.png");
    // Windows takes a device's name before any extension for the device, in any letter case
    // and with blanks between them.
    QTest::newRow("aux.mapa") << QStringLiteral("aux.mapa") << QStringLiteral("aux_.mapa.png");
    QTest::newRow("NUL.txt") << QStringLiteral("NUL.txt") << QStringLiteral("NUL_.txt.png");
    QTest::newRow("AUX.x.png") << QStringLiteral("AUX.x.png") << QStringLiteral("AUX_.x.png.png");
    QTest::newRow("com1.mapa.png") << QStringLiteral("com1.mapa.png") << QStringLiteral("com1_.mapa.png.png");
    QTest::newRow("Prn.") << QStringLiteral("Prn. lobo") << QStringLiteral("Prn_. lobo.png");
    QTest::newRow("lpt9.tar.gz") << QStringLiteral("lpt9.tar.gz") << QStringLiteral("lpt9_.tar.gz.png");
    QTest::newRow("COM0.a") << QStringLiteral("COM0.a") << QStringLiteral("COM0_.a.png");
    // Superscript digits count as digits in COM and LPT names.
    QTest::newRow("a superscript digit") << QStringLiteral("com\u00b2.x") << QStringLiteral("com\u00b2_.x.png");
    // The "_" goes directly after the device name, before the blanks.
    QTest::newRow("blanks before the extension") << QStringLiteral("nul  .mapa") << QStringLiteral("nul_  .mapa.png");
    QTest::newRow("lpt and a superscript digit") << QStringLiteral("lpt\u00b3") << QStringLiteral("lpt\u00b3_.png");
    // Not device names: a longer word, com10, a word after a blank, the name after a dot, and a
    // leading dot.
    QTest::newRow("a longer name") << QStringLiteral("auxiliar.mapa") << QStringLiteral("auxiliar.mapa.png");
    QTest::newRow("com10") << QStringLiteral("com10.mapa") << QStringLiteral("com10.mapa.png");
    QTest::newRow("a word after it") << QStringLiteral("con lobos.mapa") << QStringLiteral("con lobos.mapa.png");
    QTest::newRow("after a dot") << QStringLiteral("mapa.aux") << QStringLiteral("mapa.aux.png");
    QTest::newRow("a dot first") << QStringLiteral(".nul") << QStringLiteral(".nul.png");
    // When nothing is left, or there is no title, the name falls back to spawnmap.png.
    QTest::newRow("nothing left") << QStringLiteral(" .. ") << QStringLiteral("spawnmap.png");
    QTest::newRow("no title") << QString() << QStringLiteral("spawnmap.png");
}

void TestExport::pictureFileNames()
{
    QFETCH(QString, title);
    QFETCH(QString, name);
    QCOMPARE(pictureFileName(title), name);
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
