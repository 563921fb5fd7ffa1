#include "app/exporter.h"
#include "app/picturepane.h"
#include "app/sharing.h"
#include "formfixture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QProcess>
#include <QScrollBar>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

class TestExport : public QObject {
    Q_OBJECT

private slots:
    void pixelsEqualTheViewerPanes_data();
    void pixelsEqualTheViewerPanes();
    void arguments_data();
    void arguments();
    void writesAtomicallyAndNeverOverInputs();
    void neverOverAnInputByAnotherName_data();
    void neverOverAnInputByAnotherName();
    void program();
};

// The exporter program. As a Windows program under Wine the test may stand on another drive
// than the build folder once it has changed its working folder; the exporter is beside it there.
static QString exporterPath()
{
    const QString path = QStringLiteral(EXPORTER_PATH);
    if (QFileInfo::exists(path))
        return path;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QFileInfo(path).fileName());
}

static const QByteArray kGraph =
    "Export\r\nsin,10000,-20000\r\nany,4200,-21500,9800,-24800,16400,-23100,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";

void TestExport::pixelsEqualTheViewerPanes_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("world map") << "map";
    QTest::newRow("start view") << "view";
    QTest::newRow("tile") << "tile";
}

void TestExport::pixelsEqualTheViewerPanes()
{
    QFETCH(QString, what);
    FormFixture f;
    QVERIFY(QDir::setCurrent(f.folder.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("tiles")));
    QImage tile(700, 600, QImage::Format_RGB32);
    tile.fill(QColor(30, 60, 90));
    QVERIFY(tile.save(QStringLiteral("tiles/20_17.jpg")));
    QCOMPARE(f.load(kGraph), 0);
    Form1 &viewer = *f.form;
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));

    ExportOptions options;
    options.graphPath = viewer.graphPath();
    options.mapsFolder = QStringLiteral("tiles");
    QImage expected;
    if (what == u"map") {
        expected = viewer.Picture1->image();
    } else if (what == u"view") {
        options.view = true;
        // What the map pane paints in the 752 by 496 area that the bars leave free, as Ctrl+C
        // copies it (the window adds its hint box on top).
        const QRect visible(-viewer.Picture1->pos(), QSize(752, 496));
        expected = viewer.Picture1->grab(visible).toImage();
        QCOMPARE(visiblePicture(viewer), expected.convertToFormat(visiblePicture(viewer).format()));
    } else {
        options.tile = QStringLiteral("20_17");
        viewer.setMapsFolder(QStringLiteral("tiles"));
        QVERIFY(viewer.openTile(20, 17));
        expected = viewer.Picture2->image();
    }
    QString error;
    const QImage exported = renderExport(options, FormFixture::worldMap(), error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(exported.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));

    // And through the PNG file, losslessly.
    const QString out = f.folder.filePath(QStringLiteral("out.png"));
    writePngAtomically(exported, out, {options.graphPath});
    QCOMPARE(QImage(out).convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
}

void TestExport::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown option") << QStringList{"--zoom", "-o", "x.png"} << "Unknown option 'zoom'.";
    QTest::newRow("no output") << QStringList{"--view"} << "Missing option '-o OUT.png'.";
    QTest::newRow("bad tile") << QStringList{"--tile", "20-17", "-o", "x.png"}
                              << "Option '--tile' needs COLUMN_ROW, such as 20_17, not '20-17'.";
    QTest::newRow("view and tile") << QStringList{"--view", "--tile", "20_17", "-o", "x.png"}
                                   << "Options '--view' and '--tile' cannot be used together.";
    QTest::newRow("missing value") << QStringList{"-o"} << "Missing value after '-o'.";
    QTest::newRow("fine") << QStringList{"--tile", "20_17", "--maps", "m", "-o", "x.png"} << "";
}

void TestExport::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QString got;
    bool help = false;
    const auto options = parseExportArguments(arguments, QStringLiteral("/p/graph.txt"), got, help);
    QCOMPARE(got, error);
    QCOMPARE(options.has_value(), error.isEmpty());
    if (options) {
        QCOMPARE(options->graphPath, QStringLiteral("/p/graph.txt"));
        QCOMPARE(options->tile.value_or(QString()), QStringLiteral("20_17"));
        QCOMPARE(options->mapsFolder, QStringLiteral("m"));
        QCOMPARE(options->output, QStringLiteral("x.png"));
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

    QVERIFY_THROWS_EXCEPTION(SpawnError, writePngAtomically(picture, graph, {graph}));
    QVERIFY_THROWS_EXCEPTION(SpawnError, writePngAtomically(picture, dir.filePath(QStringLiteral("./graph.txt")), {graph}));
    QFile again(graph);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), kGraph);

    // An earlier picture is replaced whole, and nothing else is left in the folder.
    const QString out = dir.filePath(QStringLiteral("out.png"));
    QFile old(out);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    writePngAtomically(picture, out, {graph});
    QCOMPARE(QImage(out).size(), QSize(20, 10));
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
    QString output = dir.filePath(name);
    if (name == u"symbolic" || name == u"hard") {
#ifdef Q_OS_WIN
        const bool made = name == u"hard" && CreateHardLinkW(reinterpret_cast<const wchar_t *>(output.utf16()),
                                                             reinterpret_cast<const wchar_t *>(input.utf16()), nullptr);
#else
        const bool made = name == u"hard" ? ::link(QFile::encodeName(input), QFile::encodeName(output)) == 0
                                          : QFile::link(input, output);
#endif
        if (!made)
            QSKIP("no such link on this system");
    } else if (name == u"short") {
#ifdef Q_OS_WIN
        wchar_t shortName[MAX_PATH];
        const DWORD length = GetShortPathNameW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(input).utf16()),
                                               shortName, MAX_PATH);
        output = QString::fromWCharArray(shortName, int(length));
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
        QVERIFY2(!sameFileThere, "wrote over the input");
        QCOMPARE(QImage(output).size(), QSize(20, 10));
    } catch (const SpawnError &error) {
        QVERIFY2(sameFileThere, qPrintable(error.report()));
        QCOMPARE(error.report(), QStringLiteral("File access error: %1 is an input; refusing to write over it")
                                     .arg(QDir::toNativeSeparators(output)));
    }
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
    QCOMPARE(exporter.exitCode(), 1);
    QVERIFY(exporter.readAllStandardError().contains("Type mismatch: graph.txt line 2, field 2 \"x\" is not a number"));
    // A failed export leaves an earlier picture alone.
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));

    // A tile the viewer would refuse ends the exporter with status 1 and the same report.
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("maps")));
    QByteArray tile;
    {
        QBuffer buffer(&tile);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(small.save(&buffer, "JPEG"));
    }
    const qsizetype frame = tile.indexOf("\xff\xc0");
    QVERIFY(frame > 0);
    for (int i : {5, 7}) {   // height, then width: 30000 each
        tile[frame + i] = char(30000 >> 8);
        tile[frame + i + 1] = char(30000 & 0xff);
    }
    QFile big(dir.filePath(QStringLiteral("maps/20_17.jpg")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write(tile);
    big.close();
    file.open(QIODevice::WriteOnly);
    file.write("T\r\nsin,10000,-20000\r\n");
    file.close();
    exporter.setWorkingDirectory(dir.path());
    exporter.start(exporterPath(), {"--graph", file.fileName(), "--tile", "20_17", "-o", out});
    QVERIFY2(exporter.waitForFinished(30000), qPrintable(exporter.errorString()));
    QCOMPARE(exporter.exitCode(), 1);
    const QByteArray report = exporter.readAllStandardError();
    QVERIFY2(report.contains(QDir::toNativeSeparators(QStringLiteral("Bad picture: maps/20_17.jpg is 30000 by 30000 pixels, more than the 268435456 pixels")).toUtf8()),
             report.constData());

    // Qt's own options are the exporter's unknown ones.
    exporter.start(exporterPath(), {"-style", "fusion", "-o", out});
    QVERIFY2(exporter.waitForFinished(30000), qPrintable(exporter.errorString()));
    QCOMPARE(exporter.exitCode(), 2);
    const QByteArray unknown = exporter.readAllStandardError();
    QVERIFY2(unknown.contains("spawnmap-export: Unknown options: s, t, y, l, e.") && unknown.contains("Usage:"), unknown.constData());

    exporter.start(exporterPath(), {"--version"});
    QVERIFY2(exporter.waitForFinished(30000), qPrintable(exporter.errorString()));
    QCOMPARE(exporter.exitCode(), 0);
    QCOMPARE(exporter.readAllStandardOutput().trimmed(), QByteArray("spawnmap-export 1.0.0"));
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
