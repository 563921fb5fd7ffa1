#pragma once

#include <QScrollBar>

// A scroll bar that answers the keys as the browser's platform does for both orientations:
// Left, Up, Page Up and Home move towards the start; Right, Down, Page Down and End towards
// the end. It has no context menu, so a right-click aimed at the pane beside it does nothing.
class ScrollBar : public QScrollBar {
    Q_OBJECT

public:
    ScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class QWheelEvent;

// Pans a pane through its two bars, so that the pane and the bars stay in step, for the
// wheel and the touchpad: a wheel notch is three arrow steps and parts of a notch add up; a
// touchpad moves by its own distance in pixels; Shift turns the wheel sideways.
class WheelPanner {
public:
    void pan(const QWheelEvent &wheel, QScrollBar *hBar, QScrollBar *vBar);

private:
    // Pans `bar` for a turn of `angle` eighths of a degree, keeping what is left of a partial
    // notch in `remainder`.
    static void steps(QScrollBar *bar, int angle, int &remainder);

    int m_remainderX = 0;   // eighths of a degree short of an arrow step
    int m_remainderY = 0;
};
