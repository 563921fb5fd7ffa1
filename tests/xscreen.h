#pragma once

// What the tests that drive real programs on an X display (Xvfb) share: xdotool for the
// pointer, the keys and the windows, where a window stands, and the screen's pixels.
#include <QDebug>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTest>

namespace xscreen {

// Runs xdotool with `arguments`, for at most `timeout` ms; what it printed.
inline QString xdotool(const QStringList &arguments, int timeout = 30000)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeout) || process.exitCode() != 0)
        qWarning() << "xdotool" << arguments << process.readAllStandardError();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The visible windows whose title matches `pattern` (a regular expression); none is no error.
inline QStringList windowsNamed(const QString &pattern)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", pattern});
    search.waitForFinished(30000);
    return QString::fromLocal8Bit(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The first visible window whose title matches `pattern`, once there is one; empty if none
// comes within `timeout` ms. Searched afresh until then: one search fails outright when a
// window goes while it looks, as Wine's windows of its own come and go.
inline QString windowNamed(const QString &pattern, int timeout = 30000)
{
    QString found;
    [[maybe_unused]] const bool shown = QTest::qWaitFor([&] {
        found = windowsNamed(pattern).value(0);
        return !found.isEmpty();
    }, timeout);
    return found;
}

// Where X window `id` stands on the screen, and its size, in screen pixels.
inline QRect windowGeometry(const QString &id)
{
    QRect frame;
    for (const QString &line : xdotool({"getwindowgeometry", "--shell", id}).split(u'\n')) {
        if (line.startsWith(QLatin1String("X="))) frame.moveLeft(line.mid(2).toInt());
        if (line.startsWith(QLatin1String("Y="))) frame.moveTop(line.mid(2).toInt());
        if (line.startsWith(QLatin1String("WIDTH="))) frame.setWidth(line.mid(6).toInt());
        if (line.startsWith(QLatin1String("HEIGHT="))) frame.setHeight(line.mid(7).toInt());
    }
    return frame;
}

// What the screen shows in `area`, screen pixels.
inline QImage grab(const QRect &area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// The colour of screen pixel `at`.
inline QRgb pixelAt(QPoint at)
{
    return grab(QRect(at, QSize(1, 1))).pixel(0, 0);
}

// Whether `colour` is the red of an emphasised marker's arms.
inline bool isRed(QRgb colour)
{
    return qRed(colour) > 200 && qGreen(colour) < 60 && qBlue(colour) < 60;
}

} // namespace xscreen
