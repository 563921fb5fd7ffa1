// Runs the real viewer in a real X window (under Xvfb), moves the real pointer with xdotool
// and reads the screen's pixels.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestXWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void dragZoomAndReturn();
    void cleanupTestCase();

private:
    QString xdotool(const QStringList &arguments);
    QRgb screenPixel(QPoint windowPixel);
    bool isRed(QPoint windowPixel) { const QRgb c = screenPixel(windowPixel); return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

    QTemporaryDir m_folder;
    QProcess m_viewer;
    QPoint m_origin;   // screen position of the window's inner area
};

QString TestXWindow::xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        qWarning() << "xdotool" << arguments << process.readAllStandardError();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QRgb TestXWindow::screenPixel(QPoint windowPixel)
{
    const QPoint at = m_origin + windowPixel;
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0);
}

void TestXWindow::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display (run under xvfb-run)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs xdotool");
    // The viewer reads graph.txt beside itself and tiles from maps/ of its working folder.
    const QString viewer = m_folder.filePath(QStringLiteral("spawnmap"));
    QVERIFY(QFile::copy(QStringLiteral(VIEWER_PATH), viewer));
    QFile graph(m_folder.filePath(QStringLiteral("graph.txt")));
    QVERIFY(graph.open(QIODevice::WriteOnly));
    graph.write("Xvfb test\r\nTotal,1\r\nsin,10000,-20000\r\n");
    graph.close();
    QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("maps")));
    QImage tile(512, 512, QImage::Format_RGB32);
    tile.fill(QColor(90, 90, 90));
    QVERIFY(tile.save(m_folder.filePath(QStringLiteral("maps/20_17.jpg")), "JPEG", 95));

    m_viewer.setWorkingDirectory(m_folder.path());
    m_viewer.start(viewer, {QStringLiteral("vornex2")});
    QVERIFY(m_viewer.waitForStarted());
    const QString window = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Xvfb test"}).section(u'\n', 0, 0);
    QVERIFY(!window.isEmpty());
    const QStringList shell = xdotool({"getwindowgeometry", "--shell", window}).split(u'\n');
    for (const QString &line : shell) {
        if (line.startsWith(QLatin1String("X="))) m_origin.setX(line.mid(2).toInt());
        if (line.startsWith(QLatin1String("Y="))) m_origin.setY(line.mid(2).toInt());
    }
    QTest::qWait(300);
}

void TestXWindow::dragZoomAndReturn()
{
    const auto pointer = [&](QPoint windowPixel) {
        const QPoint at = m_origin + windowPixel;
        xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    };
    // World (10000, -20000) is map pixel (708, 1208); the view centres it at window (384, 256).
    // The emphasised marker's arms are red.
    QTRY_VERIFY(isRed(QPoint(384 - 3, 256)));
    QVERIFY(isRed(QPoint(384, 256 + 3)));

    // Drag the map 100 left and 50 up in steps.
    pointer(QPoint(400, 300));
    xdotool({"mousedown", "1"});
    for (int i = 1; i <= 5; ++i)
        pointer(QPoint(400 - 20 * i, 300 - 10 * i));
    xdotool({"mouseup", "1"});
    QTRY_VERIFY(isRed(QPoint(284 - 3, 206)));
    QVERIFY(!isRed(QPoint(384 - 3, 256)));

    // Right-click on the marker opens tile 20_17, where the point is tile pixel (157, 201).
    pointer(QPoint(284, 206));
    xdotool({"click", "3"});
    QTRY_VERIFY(isRed(QPoint(157 - 3, 201)));
    QVERIFY(!isRed(QPoint(284 - 3, 206)));

    // Right-click again: the map is back where it was.
    xdotool({"click", "3"});
    QTRY_VERIFY(isRed(QPoint(284 - 3, 206)));
    QVERIFY(!isRed(QPoint(157 - 3, 201)));
}

void TestXWindow::cleanupTestCase()
{
    if (m_viewer.state() != QProcess::NotRunning) {
        m_viewer.kill();
        m_viewer.waitForFinished(5000);
    }
}

QTEST_MAIN(TestXWindow)
#include "tst_xwindow.moc"
