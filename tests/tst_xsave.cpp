// Ctrl+S in a real X window: the save dialog, what is written against the exporter, a folder that
// refuses, the format the name asks for.
#include "xviewertest.h"

class TestXSave : public XViewerTest {
    Q_OBJECT

private slots:
    void saveWritesWhatTheExporterWrites();
    void saveIntoAFolderThatRefuses();
    void saveInTheFormatTheNameAsks();
};

void TestXSave::saveWritesWhatTheExporterWrites()
{
    // Ctrl+S on the map, then on a tile: the file is the one spawnmap-export writes, byte for
    // byte, whatever part of the picture shows. The dialog offers the spawn's title in the
    // pictures folder, then the folder chosen last. Qt's save dialog keeps its history in the
    // home folder's settings: a home of the test's.
    QTemporaryDir folder, home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Pictures")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    QProcess viewer;
    viewer.setProcessEnvironment(environment);
    QPoint origin;
    const QString window = startViewer(folder, viewer, "Save test\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                       QStringLiteral("^Save test"), {QStringLiteral("vornex2")}, &origin);
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    QTemporaryDir pictures;
    const auto exported = [&](const QStringList &options) {
        QProcess exporter;
        const QString out = pictures.filePath(QStringLiteral("exported.png"));
        exporter.start(QStringLiteral(EXPORTER_PATH), QStringList{"--graph", folder.filePath("graph.txt"), "-o", out} + options);
        exporter.waitForFinished(60000);
        QFile file(out);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto saved = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    const QByteArray map = exported({});
    QVERIFY(!map.isEmpty());
    saveWithDialog(window, QString());
    const QString offered = QDir(home.path()).filePath(QStringLiteral("Pictures/Save test.png"));
    QTRY_VERIFY(QFile::exists(offered));
    QCOMPARE(saved(offered), map);
    saveWithDialog(window, pictures.filePath(QStringLiteral("saved map.png")));
    QTRY_VERIFY(QFile::exists(pictures.filePath(QStringLiteral("saved map.png"))));
    QCOMPARE(saved(pictures.filePath(QStringLiteral("saved map.png"))), map);

    pointerAt(origin + QPoint(384, 256));
    xdotool({"click", "3"});
    QTRY_VERIFY(isRedAt(origin + QPoint(313 - 3, 401)));
    xdotool({"key", "Down"});
    // The dialog opens in the folder chosen last: a name alone lands there.
    saveWithDialog(window, QStringLiteral("saved tile"));
    QTRY_VERIFY(QFile::exists(pictures.filePath(QStringLiteral("saved tile.png"))));
    const QByteArray tile = exported({"--tile", "20_17", "--maps", folder.filePath("maps")});
    QVERIFY(!tile.isEmpty());
    QCOMPARE(saved(pictures.filePath(QStringLiteral("saved tile.png"))), tile);
    const QByteArray printed = printedBy(viewer);
    QVERIFY2(printed.isEmpty(), printed.constData());
    viewer.kill();
    viewer.waitForFinished(5000);
}

void TestXSave::saveIntoAFolderThatRefuses()
{
    // A folder that cannot be written: the error box names the file, no file is left, and the
    // viewer goes on.
    QTemporaryDir locked;
    QVERIFY(QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner));
    const auto writable = [&] {
        QFile probe(locked.filePath(QStringLiteral("probe")));
        const bool written = probe.open(QIODevice::WriteOnly);
        probe.remove();
        return written;
    };
    // Whoever may write anywhere is kept out by the folder's immutable attribute.
    bool immutable = false;
    const auto unlock = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {"-i", locked.path()});
        QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (writable())
        immutable = QProcess::execute(QStringLiteral("chattr"), {"+i", locked.path()}) == 0;
    if (writable())
        QSKIP("no folder this user cannot write in: needs chattr on a file system that keeps its attributes");
    QTemporaryDir folder, home;
    QProcess viewer;
    // Qt's save dialog keeps its history in the home folder's settings: a home of the test's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    viewer.setProcessEnvironment(environment);
    const QString window = startViewer(folder, viewer, "Refused save\r\nsin,10000,-20000\r\n", QStringLiteral("^Refused save"));
    QVERIFY(!window.isEmpty());
    const QString refusing = locked.path();
    const QString path = QDir(refusing).filePath(QStringLiteral("refused.png"));
    saveWithDialog(window, path);
    const QString box = awaitWindow(QStringLiteral("^spawnmap$"));
    QVERIFY(!box.isEmpty());
    QByteArray printed;
    QTRY_VERIFY((printed += viewer.readAllStandardError()).contains("cannot be written"));
    QVERIFY2(printed.contains(QFile::encodeName(path)), printed.constData());
    QVERIFY(closeBox(box));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(refusing).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).filter(u"refused").size(), 0);
    QCOMPARE(viewer.state(), QProcess::Running);
    viewer.kill();
    viewer.waitForFinished(5000);
}

void TestXSave::saveInTheFormatTheNameAsks()
{
    // A name typed with .jpg or .bmp is written as JPEG or BMP, the BMP with the pixels of
    // what spawnmap-export writes; one with another extension is refused in a box, nothing
    // is written, and the viewer goes on.
    QTemporaryDir folder, home, pictures;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    QProcess viewer;
    viewer.setProcessEnvironment(environment);
    QPoint origin;
    const QString window = startViewer(folder, viewer, "Format test\r\nTotal,1\r\nsin,10000,-20000\r\n",
                                       QStringLiteral("^Format test"), {QStringLiteral("vornex2")}, &origin);
    const auto stop = qScopeGuard([&] {
        viewer.kill();
        viewer.waitForFinished(5000);
    });
    QVERIFY(!window.isEmpty());
    QTRY_VERIFY(isRedAt(origin + QPoint(384 - 3, 256)));
    QProcess exporter;
    const QString exported = pictures.filePath(QStringLiteral("exported.png"));
    exporter.start(QStringLiteral(EXPORTER_PATH), {"--graph", folder.filePath("graph.txt"), "-o", exported});
    QVERIFY(exporter.waitForFinished(60000));
    const QImage map = QImage(exported).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!map.isNull());
    const auto formatOf = [](const QString &path) {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        return reader.format();
    };

    const QString jpeg = pictures.filePath(QStringLiteral("mapa.jpg"));
    saveWithDialog(window, jpeg);
    QTRY_VERIFY(QFile::exists(jpeg));
    QCOMPARE(formatOf(jpeg), QByteArray("jpeg"));
    QCOMPARE(QImage(jpeg).size(), map.size());
    const QString bmp = pictures.filePath(QStringLiteral("mapa.bmp"));
    saveWithDialog(window, bmp);
    QTRY_VERIFY(QFile::exists(bmp));
    QCOMPARE(formatOf(bmp), QByteArray("bmp"));
    QCOMPARE(QImage(bmp).convertToFormat(QImage::Format_RGB32), map);

    const QString gif = pictures.filePath(QStringLiteral("mapa.gif"));
    saveWithDialog(window, gif);
    const QString box = awaitWindow(QStringLiteral("^spawnmap$"));
    QVERIFY(!box.isEmpty());
    QByteArray printed;
    const QByteArray refusal = QStringLiteral("spawnmap: File access error: %1 cannot be written: pictures are saved as "
                                              ".png, .jpg, .jpeg or .bmp, and the name ends in none of these\n")
                                   .arg(gif)
                                   .toLocal8Bit();
    QTRY_COMPARE(printed += viewer.readAllStandardError(), refusal);
    QVERIFY(closeBox(box));
    QStringList written = QDir(pictures.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    written.sort();
    QCOMPARE(written, (QStringList{"exported.png", "mapa.bmp", "mapa.jpg"}));
    QCOMPARE(viewer.state(), QProcess::Running);
}

QTEST_MAIN(TestXSave)
#include "tst_xsave.moc"
