#pragma once

#include "geometry/canvas.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QWidget>

#include <utility>

// A picture pane: holds a picture in its own image, keeps every shape drawn into that
// image, and is moved about inside the window to pan. Its position is kept as reals, as
// the drag arithmetic works in single precision; the widget stands at the nearest pixel.
class PicturePane : public QWidget {
    Q_OBJECT

public:
    explicit PicturePane(QWidget *parent = nullptr);

    // Replaces the picture and every shape drawn on it.
    void setPicture(QImage picture);
    const QImage &image() const { return m_image; }
    // Hands the picture over for drawing; setPicture gives it back.
    QImage takePicture() { return std::exchange(m_image, QImage()); }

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
    QImage m_image;
    float m_left = 0;
    float m_top = 0;
};

// Draws into a pane's image for as long as it lives, then asks the pane to repaint.
class PaneCanvas : public Canvas {
public:
    explicit PaneCanvas(PicturePane &pane);
    ~PaneCanvas() override;
    PaneCanvas(const PaneCanvas &) = delete;
    PaneCanvas &operator=(const PaneCanvas &) = delete;

    void drawLine(QPoint from, QPoint to, int colour) override;
    void drawCircle(QPoint centre, int radius, int colour) override;

private:
    void usePen(int colour);

    PicturePane &m_pane;
    QImage m_target;
    QPainter m_painter;
    int m_colour = -1;
    QList<QPoint> m_points;   // one line's pixels, reused
};
