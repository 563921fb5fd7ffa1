#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// Paints the 1-unit frame of a box along the outermost screen pixels that the box covers,
// max(1, round(scale)) of them on every side, whatever the screen's scale: a frame drawn in
// window units would be one pixel on some sides and two on others, with the box's ground
// showing past it.
void paintBoxFrame(QPainter &painter, const QWidget &box, const QColor &colour);

// A frame laid over a box's children (the comment box's text area), so that nothing they
// paint covers it.
class BoxFrame : public QWidget {
public:
    BoxFrame(QColor colour, QWidget *box);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QColor m_colour;
};
