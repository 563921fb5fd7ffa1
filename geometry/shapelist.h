#pragma once

#include "canvas.h"

#include <QRect>
#include <QSize>

#include <vector>

// One shape drawn on a pane, in the pane's pixels: a line from `from` to `to`, or a circle
// around `from` with radius `radius`. Colours are 0xBBGGRR.
struct PaneShape {
    enum Kind { Line, Circle };
    Kind kind = Line;
    QPoint from;
    QPoint to;
    int radius = 0;
    int colour = 0;
    // Part of a point marker around `centre`.
    bool inMarker = false;
    QPoint centre;

    // The pane pixels the shape reaches, both corners included.
    QRect bounds() const;
};

// Keeps the shapes the drawing routine gives it, in order, for a pane to show.
class ShapeList : public Canvas {
public:
    ShapeList() = default;
    // Keeps only the shapes that can show on a picture of `size` (pane pixels from 0, 0) at
    // any scale: the others would never paint a pixel there.
    explicit ShapeList(QSize size);

    void drawLine(QPoint from, QPoint to, int colour) override;
    void drawCircle(QPoint centre, int radius, int colour) override;
    void beginMarker(QPoint centre) override;
    void endMarker() override;
    std::vector<PaneShape> kept;   // in the order drawn

private:
    void keep(const PaneShape &shape);

    QRect m_near;   // null: everything is kept
    bool m_inMarker = false;
    QPoint m_centre;
};
