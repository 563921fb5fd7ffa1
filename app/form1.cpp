#include "form1.h"

#include "commentbox.h"
#include "dragrules.h"
#include "picturepane.h"
#include "programicon.h"
#include "reporter.h"
#include "scrollbar.h"
#include "sharing.h"
#include "windowdesign.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

namespace {

// Overview drag bounds: the map's size less the visible area.
constexpr float MapDragBoundX = MapPixelWidth - WindowDesign::VisibleWidth;
constexpr float MapDragBoundY = MapPixelHeight - WindowDesign::VisibleHeight;

// The window system reads "[*]" in a title as the modified-document mark; doubled, it
// shows as written.
QString literalTitle(QString title)
{
    return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace

Form1::Form1(QStringList arguments, QString graphPath, Reporter &reporter, QWidget *parent)
    : QWidget(parent)
    , m_arguments(std::move(arguments))
    , m_graphPath(std::move(graphPath))
    , m_reporter(reporter)
{
    // Every window of the program carries its icon; none is shown before this.
    QApplication::setWindowIcon(programIcon());
    createControls();
    connectHandlers();
}

Form1::~Form1() = default;

void Form1::connectHandlers()
{
    // valueChanged comes both for a new value and, with tracking, while the thumb is dragged.
    connect(HScroll1, &QScrollBar::valueChanged, this, &Form1::HScroll1_Change);
    connect(VScroll1, &QScrollBar::valueChanged, this, &Form1::VScroll1_Change);
    connect(HScroll2, &QScrollBar::valueChanged, this, &Form1::HScroll2_Change);
    connect(VScroll2, &QScrollBar::valueChanged, this, &Form1::VScroll2_Change);
    connect(Picture1, &PicturePane::mouseDown, this, &Form1::Picture1_MouseDown);
    connect(Picture1, &PicturePane::mouseMove, this, &Form1::Picture1_MouseMove);
    connect(Picture1, &PicturePane::mouseUp, this, &Form1::Picture1_MouseUp);
    connect(Picture2, &PicturePane::mouseDown, this, &Form1::Picture2_MouseDown);
    connect(Picture2, &PicturePane::mouseMove, this, &Form1::Picture2_MouseMove);
    connect(Picture2, &PicturePane::mouseUp, this, &Form1::Picture2_MouseUp);
    // A click on a pane takes the keyboard from the comment box (or from the pane, reached with
    // Tab), as the platform's panes do, and gives it to the view's horizontal bar, where it is
    // at start: the arrows pan again. A bar of the view that has it keeps it.
    const auto keysToBars = [this](QScrollBar *hBar, QScrollBar *vBar) {
        if (focusWidget() != hBar && focusWidget() != vBar)
            hBar->setFocus(Qt::MouseFocusReason);
    };
    connect(Picture1, &PicturePane::mouseDown, this, [=, this] { keysToBars(HScroll1, VScroll1); });
    connect(Picture2, &PicturePane::mouseDown, this, [=, this] { keysToBars(HScroll2, VScroll2); });
    // The wheel pans the shown pane wherever the pointer is over the window: over the bars
    // and the boxes too, not by the bars' own steps.
    for (QWidget *control : std::initializer_list<QWidget *>{Picture1->parentWidget(), Picture1, Picture2, HScroll1, VScroll1, HScroll2,
                                                             VScroll2, Text1, Text1->viewport(), Text2, Frame1})
        control->installEventFilter(this);

    // Zoom and return without a mouse.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &Form1::keyboardZoom);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
        if (Picture2->isVisible() && !m_stopped)
            returnToOverview();
    });
    // Copying the view and the pointer's world position, and the panes' tooltips.
    new Sharing(*this);
}

int Form1::Form_Load(const WorldMapSource &worldMap)
{
    const SpawnReading spawn = readSpawn(m_state, m_arguments, graphPath());
    try {
        Picture1->setPicture(worldMap());
    } catch (const SpawnError &error) {
        m_reporter.error(error.report());
        return 1;
    }
    return showSpawn(spawn);
}

int Form1::showSpawn(const SpawnReading &spawn)
{
    if (spawn.status == 2) {
        m_reporter.launchMessage(launchMessageText());
        return 2;
    }
    if (spawn.status == 1) {
        m_reporter.error(spawn.report);
        return 1;
    }
    Picture1->addShapes(spawn.shapes.shapes);
    applyStartup(spawn.result);
    // Set now, not when the window is first activated: a zoom before that hands it on to the
    // tile's bar, so the keys pan what is shown.
    HScroll1->setFocus(Qt::OtherFocusReason);
    return 0;
}

void Form1::applyStartup(const StartupResult &result)
{
    if (result.caption)
        setWindowTitle(literalTitle(*result.caption));
    if (result.mapShown) {
        Picture1->show();
        Picture1->setLeft(0);
        Picture1->setTop(0);
        Picture1->resize(m_state.MapWidth, m_state.MapHeight);
        HScroll1->setMaximum(result.hScrollMax);
        VScroll1->setMaximum(result.vScrollMax);
    }
    if (result.comment) {
        Text1->resize(result.commentWidth, result.commentHeight.value_or(Text1->height()));
        Text1->setComment(*result.comment);
        Text1->show();
    }
    HScroll1->setValue(result.hScrollValue);
    VScroll1->setValue(result.vScrollValue);
    Picture1->setLeft(float(-HScroll1->value()));
    Picture1->setTop(float(-VScroll1->value()));
}

void Form1::HScroll1_Change()
{
    Picture1->setLeft(float(-qint16(HScroll1->value())));
}

void Form1::VScroll1_Change()
{
    Picture1->setTop(float(-qint16(VScroll1->value())));
}

void Form1::HScroll2_Change()
{
    Picture2->setLeft(float(-qint16(HScroll2->value())));
}

void Form1::VScroll2_Change()
{
    Picture2->setTop(float(-qint16(VScroll2->value())));
}

void Form1::guarded(const std::function<void()> &handler)
{
    if (m_stopped)
        return;
    try {
        handler();
    } catch (const SpawnError &error) {
        m_stopped = true;
        m_reporter.error(error.report());
        emit stopped(1);
    }
}

void Form1::startDrag(PicturePane *pane, float X, float Y)
{
    ::startDrag(m_state, X, Y);
    pane->setCursor(Qt::SizeAllCursor);
}

void Form1::dragStep(PicturePane *pane, QScrollBar *hBar, QScrollBar *vBar, float boundX, float boundY,
                     float X, float Y)
{
    const DragStep step = ::dragStep(m_state, pane->left(), pane->top(), boundX, boundY, X, Y);
    pane->setLeft(step.left);
    pane->setTop(step.top);
    // Each bar's change handler moves the pane to its whole value.
    vBar->setValue(step.vValue);
    hBar->setValue(step.hValue);
}

void Form1::Picture1_MouseDown(qint16 Button, qint16, float X, float Y)
{
    if (Button == 1)
        guarded([&] { startDrag(Picture1, X, Y); });
}

void Form1::Picture1_MouseMove(qint16, qint16, float X, float Y)
{
    if (m_state.Dragging != -1)
        return;
    guarded([&] { dragStep(Picture1, HScroll1, VScroll1, MapDragBoundX, MapDragBoundY, X, Y); });
}

void Form1::Picture1_MouseUp(qint16 Button, qint16, float X, float Y)
{
    if (Button == 1) {
        endDrag();
    } else if (Button == 2) {
        zoomReporting(X, Y);
    }
}

void Form1::Picture2_MouseDown(qint16 Button, qint16, float X, float Y)
{
    if (Button == 1)
        guarded([&] { startDrag(Picture2, X, Y); });
}

void Form1::Picture2_MouseMove(qint16, qint16, float X, float Y)
{
    if (m_state.Dragging != -1)
        return;
    guarded([&] {
        // The tile's bounds follow the pane's current size.
        dragStep(Picture2, HScroll2, VScroll2, float(Picture2->width()) - WindowDesign::VisibleWidth,
                 float(Picture2->height()) - WindowDesign::VisibleHeight, X, Y);
    });
}

void Form1::Picture2_MouseUp(qint16 Button, qint16, float, float)
{
    if (Button == 1) {
        endDrag();
    } else if (Button == 2) {
        returnToOverview();
    }
}

void Form1::endDrag()
{
    // A drag may have begun on the other pane before a zoom or a return.
    ::endDrag(m_state);
    Picture1->unsetCursor();
    Picture2->unsetCursor();
}

QPoint Form1::pointedAt() const
{
    const QRect visible(0, 0, WindowDesign::VisibleWidth, WindowDesign::VisibleHeight);
    const QPoint at = mapFromGlobal(QCursor::pos());
    if (!visible.contains(at) || (Text1->isVisible() && Text1->geometry().contains(at))
        || Text2->geometry().contains(at))
        return visible.center();
    return at;
}

PicturePane *Form1::shownPane() const
{
    // As the window shows it, or will once shown: the exporter copies from a window never shown.
    if (Picture2->isVisibleTo(this))
        return Picture2;
    return Picture1->isVisibleTo(this) ? Picture1 : nullptr;
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    const PicturePane *shown = shownPane();
    if (event->type() == QEvent::Wheel && shown) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Over a comment longer than its box the wheel reads on, and never pans the map.
        if ((watched == Text1 || watched == Text1->viewport()) && Text1->scrollByWheel(*wheel))
            return true;
        wheelEvent(wheel);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::wheelEvent(QWheelEvent *event)
{
    // Over the window itself too, where no control is: beside a narrow tile.
    if (const PicturePane *shown = shownPane()) {
        m_wheel.pan(*event, shown == Picture1 ? HScroll1 : HScroll2, shown == Picture1 ? VScroll1 : VScroll2);
        event->accept();
    }
}

