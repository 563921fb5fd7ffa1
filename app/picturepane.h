#pragma once

#include "geometry/shapelist.h"

#include <QImage>
#include <QWidget>

#include <bitset>
#include <memory>
#include <utility>
#include <vector>

// A picture pane: holds a picture with every shape drawn into it, and is moved about inside
// the window to pan. At 100% it shows that picture as it is. On a scaled screen the picture is
// scaled smoothly without its shapes (each shape remembers the pixels it covered) and the
// shapes, kept as a list, are painted over it at the screen's own scale, so their 1-pixel
// lines stay crisp and alike. Its position is kept as reals, as the drag arithmetic works in
// single precision; the widget stands at the nearest pixel.
class PicturePane : public QWidget {
    Q_OBJECT

public:
    explicit PicturePane(QWidget *parent = nullptr);

    // Replaces the picture and every shape drawn on it.
    void setPicture(QImage picture, std::vector<PaneShape> shapes = {});
    // Draws more shapes over what the pane holds.
    void addShapes(const std::vector<PaneShape> &shapes);
    // The picture with its shapes, pixel for pixel as the pane shows it at 100%.
    const QImage &image() const { return m_image; }

    // Window pixels.
    float left() const { return m_left; }
    float top() const { return m_top; }
    void setLeft(float left);
    void setTop(float top);

signals:
    // Button and Shift as the window's handlers take them (1 left, 2 right, 4 middle;
    // Shift 1, Ctrl 2, Alt 4); X and Y in the pane's pixels.
    void mouseDown(qint16 button, qint16 shift, float x, float y);
    void mouseMove(qint16 button, qint16 shift, float x, float y);
    void mouseUp(qint16 button, qint16 shift, float x, float y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // What the shapes drew over, kept in blocks of this many pixels square: each pixel's
    // colour from before a shape first drew on it, or, once that list would take more memory
    // than the block itself, a copy of the whole block. Bounded by the picture's size, however
    // much is drawn, and only where shapes are. Kept at 100% too, so that a window moved to a
    // scaled screen, or whose screen's scale changes, paints as one that started there.
    static constexpr int BlockSize = 64;
    struct CleanBlock {
        std::bitset<BlockSize * BlockSize> kept;          // by offset y * BlockSize + x
        std::vector<std::pair<quint16, QRgb>> pixels;    // offset and colour
        QImage whole;                                   // instead of the list, when set
    };
    void drawIn(const PaneShape &shape);
    // `area` of the picture without its shapes.
    QImage withoutShapes(const QRect &area) const;

    QImage m_image;
    std::vector<PaneShape> m_shapes;
    std::vector<std::unique_ptr<CleanBlock>> m_cleanBlocks;   // row by row; none where no shape has drawn
    float m_left = 0;
    float m_top = 0;
};
