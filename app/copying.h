#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QString>

class Form1;
class PicturePane;

// Copying where a creature spawns, from the window: Ctrl+C copies what shows of the shown pane
// as a picture (or the text selected in the focused comment box), Ctrl+Shift+C the world
// position under the pointer as text, and the tooltip over a pane names the world position and
// the region under the pointer. Nothing is written to disk.
class Copying : public QObject {
public:
    // Gives `form` the two shortcuts and the panes their tooltip; `form` owns it.
    explicit Copying(Form1 &form);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Form1 &m_form;
};

// What shows of the shown pane of `form`, as it paints at 100%, shapes included.
QImage visiblePicture(const Form1 &form);
// "X, Y": the world position under the pointer, or at the centre of the visible area when the
// pointer is not over the pane.
QString pointerPosition(const Form1 &form);
// What the tooltip over `pane` says of its pixel `at`: world X and Y and the region.
QString pointerText(const Form1 &form, const PicturePane *pane, QPointF at);
