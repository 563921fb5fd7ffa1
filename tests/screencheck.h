#pragma once

// What the tests read off a screen grab of the spawn's shapes (device pixels): runs across a
// line, a marker's pixels, and unbroken pieces.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

namespace screencheck {

constexpr QRgb Green = 0xff00ff00;
constexpr QRgb Red = 0xffff0000;

// Four plain markers at different places (so at different fractions of a screen pixel) and
// a territory outline with horizontal, vertical and sloping edges.
inline const QByteArray Spawn = "Scaled\r\n"
                                "sin,10000,-20000\r\nsin,16150,-14100\r\nsin,22370,-20300\r\nsin,28590,-13700\r\n"
                                "any,40000,-23000,56000,-23000,56000,-11000,47000,-8000,40000,-11000,"
                                "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
// The world points of its markers.
inline constexpr double SpawnMarkers[4][2] = {{10000, -20000}, {16150, -14100}, {22370, -20300}, {28590, -13700}};

// Length of the run of `colour` pixels through `at` along `step` (one way and the other).
inline int run(const QImage &screen, QPoint at, QPoint step, QRgb colour)
{
    if (!screen.rect().contains(at) || screen.pixel(at) != colour)
        return 0;
    int length = 1;
    for (QPoint p = at + step; screen.rect().contains(p) && screen.pixel(p) == colour; p += step)
        ++length;
    for (QPoint p = at - step; screen.rect().contains(p) && screen.pixel(p) == colour; p -= step)
        ++length;
    return length;
}

// The run across a line near device pixel `near`: the first `colour` pixel found along
// `step` within `reach` pixels either side, measured along `step`.
inline int widthAcross(const QImage &screen, QPoint near, QPoint step, int reach, QRgb colour = Green)
{
    for (int d = 0; d <= reach; ++d)
        for (int sign : {1, -1}) {
            const QPoint p = near + sign * d * step;
            if (screen.rect().contains(p) && screen.pixel(p) == colour)
                return run(screen, p, step, colour);
        }
    return 0;
}

// The marker's own pixels around device pixel `near`: its red and green pixels, cut to
// their bounding box, as text.
inline QString markerPattern(const QImage &screen, QPoint near, int reach)
{
    QRect box;
    const QRect around(near - QPoint(reach, reach), near + QPoint(reach, reach));
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x)
            if (screen.pixel(x, y) == Green || screen.pixel(x, y) == Red)
                box |= QRect(x, y, 1, 1);
    QString pattern;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            pattern += screen.pixel(x, y) == Green ? u'g' : screen.pixel(x, y) == Red ? u'r' : u'.';
        pattern += u'\n';
    }
    return pattern;
}

// The number of 8-connected pieces of `colour` in `screen`.
inline int pieces(const QImage &screen, QRgb colour)
{
    std::vector<bool> seen(size_t(screen.width()) * size_t(screen.height()));
    const auto index = [&](QPoint p) { return size_t(p.y()) * size_t(screen.width()) + size_t(p.x()); };
    int count = 0;
    std::vector<QPoint> stack;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            if (screen.pixel(x, y) != colour || seen[index({x, y})])
                continue;
            ++count;
            seen[index({x, y})] = true;
            stack.push_back({x, y});
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint q = p + QPoint(dx, dy);
                        if (screen.rect().contains(q) && !seen[index(q)] && screen.pixel(q) == colour) {
                            seen[index(q)] = true;
                            stack.push_back(q);
                        }
                    }
            }
        }
    return count;
}

// Pixels near the shapes in `area` that blend pure green or red with what is under them.
inline int blendedPixels(const QImage &screen, const QRect &area)
{
    int blended = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = screen.pixel(x, y);
            if ((c != Green && qGreen(c) > 200 && qRed(c) < 90 && qBlue(c) < 90)
                || (c != Red && qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90))
                ++blended;
        }
    return blended;
}

} // namespace screencheck
