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
