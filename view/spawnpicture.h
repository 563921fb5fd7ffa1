#pragma once

#include "geometry/shapelist.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <bitset>
#include <memory>
#include <utility>
#include <vector>

// A picture with the spawn's shapes drawn into it at 100%, pixel for pixel as a pane shows it
// and the exporter writes it. Each shape remembers the pixels it covered, so that the picture
// without its shapes can be had again: a scaled screen scales that smoothly and paints the
// shapes crisp over it.
class SpawnPicture {
public:
    SpawnPicture() = default;
    // `picture` is kept in the format the screen takes without conversion: 32-bit RGB unless
    // it is premultiplied 32-bit already.
    explicit SpawnPicture(QImage picture, const std::vector<PaneShape> &shapes = {});

    // Draws more shapes over what the picture holds.
    void addShapes(const std::vector<PaneShape> &shapes);
    // Takes every shape out again: the picture is as it was given.
    void removeShapes();

    const QImage &image() const { return m_image; }
    const std::vector<PaneShape> &shapes() const { return m_shapes; }
    // `area` of the picture without its shapes.
    QImage withoutShapes(const QRect &area) const;
    // The picture without its shapes scaled smoothly (each pixel the average of the area it
    // covers) to `size`. The shapes are taken out in place and drawn back, so a large tile is
    // never copied whole.
    QImage scaledWithoutShapes(QSize size);
    // What a view whose top-left corner stands at picture pixel `topLeft` shows of it: the
    // window's shown area, or less at the picture's edges.
    QImage shownFrom(QPoint topLeft) const;

private:
    // What the shapes drew over, kept in blocks of this many pixels square: each pixel's
    // colour from before a shape first drew on it, or, once that list would take more memory
    // than the block itself, a copy of the whole block. Bounded by the picture's size, however
    // much is drawn, and only where shapes are.
    static constexpr int BlockSize = 64;
    struct CleanBlock {
        std::bitset<BlockSize * BlockSize> kept;          // by offset y * BlockSize + x
        std::vector<std::pair<quint16, QRgb>> pixels;    // offset and colour
        QImage whole;                                   // instead of the list, when set
    };
    void drawIn(const PaneShape &shape);

    QImage m_image;
    std::vector<PaneShape> m_shapes;
    std::vector<std::unique_ptr<CleanBlock>> m_cleanBlocks;   // row by row; none where no shape has drawn
};
