#include "form1.h"

#include "commentbox.h"
#include "fonts.h"
#include "hintbox.h"
#include "picturepane.h"
#include "scrollbar.h"
#include "view/windowdesign.h"

#include <QFrame>
#include <QLabel>

// The window and its controls in their design state: where each stands, in which stacking
// order, what it holds and shows before start-up, the tab order and what a screen reader
// announces. A spawn handed over by a later launch starts again from that state.

namespace {

QPalette redText(QPalette palette)
{
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, QColor(255, 0, 0));
    return palette;
}

QScrollBar *makeBar(Qt::Orientation orientation, QRect geometry, QWidget *parent)
{
    auto *bar = new ScrollBar(orientation, parent);
    bar->setSingleStep(10);
    bar->setPageStep(10);
    bar->setGeometry(geometry);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

void designBar(QScrollBar *bar, int maximum, bool shown)
{
    bar->setRange(0, maximum);
    bar->setValue(0);
    bar->setVisible(shown);
}

} // namespace

void Form1::createControls()
{
    loadEmbeddedFonts();
    // No control of the window shows text in the system's font; the hint's font is set here
    // first so that the controls, made in it, never load the system's.
    setFont(hintFont());
    setFixedSize(WindowDesign::Inner);

    // The controls stand in the inner area as designed: a window made larger than that (by a
    // tiling window manager, say) shows its own background around it, and no pane past the bars.
    QWidget *const area = new QWidget(this);
    area->setGeometry(QRect(QPoint(0, 0), WindowDesign::Inner));

    // Created bottom first, so each new control stacks above the ones before it.
    Image1 = new QLabel(area);
    Image1->setFocusPolicy(Qt::NoFocus);
    Image1->hide();

    Picture1 = new PicturePane(area);

    // Panes take the focus from the tab key only, so a click to drag leaves the arrow
    // keys with the scroll bar.
    Picture1->setFocusPolicy(Qt::TabFocus);

    Picture2 = new PicturePane(area);
    Picture2->setFocusPolicy(Qt::TabFocus);

    Frame1 = new QFrame(area);
    // In the corner between the bars, below the hint.
    Frame1->setGeometry(WindowDesign::VerticalBar.x(), 480, WindowDesign::BarBreadth, 33);
    Frame1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Frame1->setAutoFillBackground(true);

    VScroll1 = makeBar(Qt::Vertical, WindowDesign::VerticalBar, area);
    HScroll1 = makeBar(Qt::Horizontal, WindowDesign::HorizontalBar, area);

    Text2 = new HintBox(QString(), area);
    Text2->setGeometry(624, 480, 129, 17);
    Text2->setPalette(redText(Text2->palette()));

    HScroll2 = makeBar(Qt::Horizontal, WindowDesign::HorizontalBar, area);
    VScroll2 = makeBar(Qt::Vertical, WindowDesign::VerticalBar, area);

    Text1 = new CommentBox(area);
    Text1->setPalette(redText(Text1->palette()));

    setTabOrder(HScroll1, VScroll1);
    setTabOrder(VScroll1, Picture1);
    setTabOrder(Picture1, Text1);
    setTabOrder(Text1, Picture2);
    setTabOrder(Picture2, HScroll2);
    setTabOrder(HScroll2, VScroll2);
    setTabOrder(VScroll2, Text2);

    // What a screen reader announces.
    const struct { QWidget *control; const char *name; const char *description; } spoken[] = {
        {Picture1, "World map", "The world map with the spawn drawn on it. Drag to pan; right-click, the menu key or Shift+F10 opens the region tile under the pointer."},
        {Picture2, "Region tile", "A region tile with the spawn drawn on it. Drag to pan; right-click, Escape, the menu key or Shift+F10 returns to the world map."},
        {HScroll1, "Map horizontal position", "Pans the world map left and right."},
        {VScroll1, "Map vertical position", "Pans the world map up and down."},
        {HScroll2, "Tile horizontal position", "Pans the region tile left and right."},
        {VScroll2, "Tile vertical position", "Pans the region tile up and down."},
        {Text1, "Comment", "The spawn's comment. Right-click, the menu key or Shift+F10 opens Copy and Select All."},
        {Text2, "Hint", "Which way a right-click goes."},
    };
    for (const auto &s : spoken) {
        s.control->setAccessibleName(QString::fromUtf8(s.name));
        s.control->setAccessibleDescription(QString::fromUtf8(s.description));
    }
    applyDesignState();
}

void Form1::applyDesignState()
{
    setWindowTitle(QStringLiteral("Vornex Map"));
    Image1->setGeometry(0, 96, 97, 57);
    Picture1->setGeometry(0, 0, 41, 33);
    Picture1->setLeft(0);
    Picture1->setTop(0);
    Picture1->hide();
    Picture2->setGeometry(0, 32, 129, 65);
    Picture2->setLeft(0);
    Picture2->setTop(32);
    Picture2->hide();
    Picture2->setAccessibleName(QStringLiteral("Region tile"));
    designBar(VScroll1, WindowDesign::MapVScrollMax, true);
    designBar(HScroll1, WindowDesign::MapHScrollMax, true);
    Text2->setText(QStringLiteral("Zoom In ( click Derecho )"));
    designBar(HScroll2, WindowDesign::TileScrollMax, false);
    designBar(VScroll2, WindowDesign::TileScrollMax, false);
    Text1->setGeometry(8, 8, 49, 19);
    Text1->setComment(QString());
    Text1->hide();
    // Every spawn starts at 100%.
    Picture1->setLevel(0);
    Picture2->setLevel(0);
    m_mapPlace = {};
    m_tilePlace = {};
    m_zoomWheel = 0;
    m_zoomPinch = 0;
}
