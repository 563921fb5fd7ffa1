#pragma once

#include "view/zoomlevels.h"

#include <QImage>
#include <QWidget>

#include <vector>

// A picture pane: holds a picture with the spawn drawn into it (SpawnPicture) at the zoom
// levels it has, and is moved about inside the window to pan. On a 100% screen it shows the
// level's picture as it is. On a scaled screen that picture is scaled smoothly without its
// shapes and the shapes are painted over it at the screen's own scale, so their 1-pixel lines
// stay crisp and alike. Its position is kept as reals, as the drag arithmetic works in single
// precision; the widget stands at the nearest pixel.
class PicturePane : public QWidget {
    Q_OBJECT

public:
    explicit PicturePane(QWidget *parent = nullptr);

    // Replaces the picture and every shape drawn on it.
    void setPicture(QImage picture, std::vector<PaneShape> shapes = {});
    // Draws more shapes over what the pane holds.
    void addShapes(const std::vector<PaneShape> &shapes);
    // Takes every shape out of the picture.
    void removeShapes();
    // The picture with its shapes, pixel for pixel as the pane shows it at 100%.
    const QImage &image() const { return m_levels.full().image(); }
    // What the pane shows: the picture at its level.
    const SpawnPicture &picture() const { return *m_shown; }

    // The levels the picture has, 100% first, and the one shown. The window sizes the pane.
    const std::vector<ZoomLevel> &levels() const { return m_levels.levels(); }
    size_t levelIndex() const { return m_level; }
    const ZoomLevel &level() const { return m_levels.levels()[m_level]; }
    void setLevel(size_t index);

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
    // Kept whatever the screen's scale now: a window moved to a scaled screen, or whose
    // screen's scale changes, paints as one that started there.
    PictureLevels m_levels;
    size_t m_level = 0;
    const SpawnPicture *m_shown = &m_levels.full();
    float m_left = 0;
    float m_top = 0;
};
