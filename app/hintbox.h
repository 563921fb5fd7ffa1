#pragma once

#include <QLineEdit>

// The hint box in the corner of the visible area: a read-only, disabled text box whose red
// text is painted whole from its first letter, at the same place whatever text it holds and
// whatever the style does with disabled line edits (some paint them empty, all scroll a text
// wider than the box to its end).
class HintBox : public QLineEdit {
    Q_OBJECT

public:
    HintBox(const QString &text, QWidget *parent = nullptr);

    // Where the text's first letter starts (widget pixels).
    static constexpr int TextLeft = 3;

protected:
    void paintEvent(QPaintEvent *event) override;
};
