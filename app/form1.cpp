#include "form1.h"

#include "commentbox.h"
#include "fonts.h"
#include "geometry/round16.h"
#include "picturepane.h"
#include "hintbox.h"
#include "programicon.h"
#include "reporter.h"
#include "scrollbar.h"
#include "spawn/spawnfile.h"
#include "zoomwait.h"

#include <QClipboard>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QShortcut>
#include <QToolTip>
#include <QWheelEvent>

#include <optional>

namespace {

// Overview drag bounds: the map's size less the visible area.
constexpr float MapDragBoundX = MapPixelWidth - Form1::VisibleWidth;
constexpr float MapDragBoundY = MapPixelHeight - Form1::VisibleHeight;

const QString HintZoomOut = QStringLiteral("Zoom Out ( click derecho )");
const QString HintZoomIn = QStringLiteral("Zoom In ( click derecho )");

QPalette redText(QPalette palette)
{
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, QColor(255, 0, 0));
    return palette;
}

QScrollBar *makeBar(Qt::Orientation orientation, int maximum, QRect geometry, bool shown, QWidget *parent)
{
    auto *bar = new ScrollBar(orientation, parent);
    bar->setRange(0, maximum);
    bar->setSingleStep(10);
    bar->setPageStep(10);
    bar->setGeometry(geometry);
    bar->setFocusPolicy(Qt::StrongFocus);
    bar->setVisible(shown);
    return bar;
}

// The window system reads "[*]" in a title as the modified-document mark; doubled, it
// shows as written.
QString literalTitle(QString title)
{
    return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace

Form1::Form1(QStringList arguments, QString graphPath, Reporter &reporter, QImage worldMap,
             QWidget *parent)
    : QWidget(parent)
    , m_arguments(std::move(arguments))
    , m_graphPath(std::move(graphPath))
    , m_reporter(reporter)
{
    createControls(std::move(worldMap));
}

Form1::~Form1() = default;

void Form1::createControls(QImage worldMap)
{
    loadEmbeddedFonts();
    // No control of the window shows text in the system's font; the hint's font is set here
    // first so that the controls, made in it, never load the system's.
    setFont(hintFont());
    setWindowTitle(QStringLiteral("Vornex Map"));
    setWindowIcon(programIcon());
    setFixedSize(WindowInnerWidth, WindowInnerHeight);

    // The controls stand in the inner area as designed: a window made larger than that (by a
    // tiling window manager, say) shows its own background around it, and no pane past the bars.
    QWidget *const area = new QWidget(this);
    area->setGeometry(0, 0, WindowInnerWidth, WindowInnerHeight);

    // Created bottom first, so each new control stacks above the ones before it.
    Image1 = new QLabel(area);
    Image1->setGeometry(0, 96, 97, 57);
    Image1->setFocusPolicy(Qt::NoFocus);
    Image1->hide();

    Picture1 = new PicturePane(area);
    Picture1->setGeometry(0, 0, 41, 33);
    Picture1->setPicture(std::move(worldMap));
    Picture1->hide();

    // Panes take the focus from the tab key only, so a click to drag leaves the arrow
    // keys with the scroll bar.
    Picture1->setFocusPolicy(Qt::TabFocus);

    Picture2 = new PicturePane(area);
    Picture2->setFocusPolicy(Qt::TabFocus);
    Picture2->setGeometry(0, 32, 129, 65);
    Picture2->setTop(32);
    Picture2->hide();

    Frame1 = new QFrame(area);
    Frame1->setGeometry(752, 480, 17, 33);
    Frame1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Frame1->setAutoFillBackground(true);

    VScroll1 = makeBar(Qt::Vertical, 1476, QRect(752, 0, 17, 497), true, area);
    HScroll1 = makeBar(Qt::Horizontal, 1642, QRect(0, 496, 753, 17), true, area);

    Text2 = new HintBox(QStringLiteral("Zoom In ( click Derecho )"), area);
    Text2->setGeometry(624, 480, 129, 17);
    Text2->setPalette(redText(Text2->palette()));

    HScroll2 = makeBar(Qt::Horizontal, 32767, QRect(0, 496, 753, 17), false, area);
    VScroll2 = makeBar(Qt::Vertical, 32767, QRect(752, 0, 17, 497), false, area);

    Text1 = new CommentBox(area);
    Text1->setGeometry(8, 8, 49, 19);
    Text1->setPalette(redText(Text1->palette()));
    Text1->hide();

    setTabOrder(HScroll1, VScroll1);
    setTabOrder(VScroll1, Picture1);
    setTabOrder(Picture1, Text1);
    setTabOrder(Text1, Picture2);
    setTabOrder(Picture2, HScroll2);
    setTabOrder(HScroll2, VScroll2);
    setTabOrder(VScroll2, Text2);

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
    // The wheel pans the shown pane wherever the pointer is over the window: over the bars
    // and the boxes too, not by the bars' own steps.
    for (QWidget *control : std::initializer_list<QWidget *>{area, Picture1, Picture2, HScroll1, VScroll1, HScroll2,
                                                             VScroll2, Text1, Text1->viewport(), Text2, Frame1})
        control->installEventFilter(this);

    // Zoom and return without a mouse.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &Form1::keyboardZoom);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
        if (Picture2->isVisible() && !m_stopped)
            returnToOverview();
    });
    // Sharing a spawn: the view as a picture, or the world position under the pointer as text.
    // Text selected in the comment box is copied as text.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), this), &QShortcut::activated, this, [this] {
        if (Text1->hasFocus() && Text1->textCursor().hasSelection())
            Text1->copy();
        else if (!m_stopped && shownPane())
            QGuiApplication::clipboard()->setImage(visiblePicture());
    });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this), &QShortcut::activated, this, [this] {
        if (!m_stopped && shownPane())
            QGuiApplication::clipboard()->setText(pointerPosition());
    });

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
}

int Form1::Form_Load()
{
    return showSpawn(readSpawn());
}

Form1::SpawnReading Form1::readSpawn()
{
    SpawnReading read;
    if (m_arguments.join(u' ') != u"vornex2") {
        read.status = 2;
        return read;
    }
    try {
        StartupLayout layout;
        layout.innerWidth = width();
        layout.innerHeight = height();
        layout.vScrollWidth = VScroll1->width();
        layout.hScrollHeight = HScroll1->height();
        layout.hScrollMax = qint16(HScroll1->maximum());
        layout.vScrollMax = qint16(VScroll1->maximum());
        // Read once: both passes go over the same bytes.
        const SpawnFile spawn(graphPath());
        read.result = runStartup(m_state, [&] { return spawn; }, read.shapes, layout);
    } catch (const SpawnError &error) {
        read.status = 1;
        read.report = error.report();
    }
    return read;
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
    m_state.Dragging = -1;
    m_state.AnchorX = roundTo16(X, QStringLiteral("a drag anchor"));
    m_state.AnchorY = roundTo16(Y, QStringLiteral("a drag anchor"));
    pane->setCursor(Qt::SizeAllCursor);
}

void Form1::dragStep(PicturePane *pane, QScrollBar *hBar, QScrollBar *vBar, float boundX, float boundY,
                     float X, float Y)
{
    const QString anchor = QStringLiteral("a drag anchor");
    const float newLeft = X - m_state.AnchorX + pane->left();
    if (newLeft > 0 || newLeft < -boundX)
        m_state.AnchorX = roundTo16(X, anchor);
    else
        pane->setLeft(newLeft);
    const float newTop = Y - m_state.AnchorY + pane->top();
    if (newTop > 0 || newTop < -boundY)
        m_state.AnchorY = roundTo16(Y, anchor);
    else
        pane->setTop(newTop);
    vBar->setValue(roundTo16(-pane->top(), QStringLiteral("a scroll value")));
    hBar->setValue(roundTo16(-pane->left(), QStringLiteral("a scroll value")));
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
        dragStep(Picture2, HScroll2, VScroll2, float(Picture2->width()) - VisibleWidth,
                 float(Picture2->height()) - VisibleHeight, X, Y);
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
    m_state.Dragging = 0;
    Picture1->unsetCursor();
    Picture2->unsetCursor();
}

void Form1::zoomReporting(float X, float Y)
{
    // A tile the viewer cannot show is reported, and the overview stays. The box takes the
    // mouse: the left release that would end a drag goes to it, so the report ends the drag.
    try {
        openTile(TileColumnAt(X), TileRowAt(Y));
    } catch (const SpawnError &error) {
        endDrag();
        m_reporter.error(error.report());
    }
}

void Form1::keyboardZoom()
{
    if (m_stopped)
        return;
    if (Picture2->isVisible()) {
        returnToOverview();
        return;
    }
    if (!Picture1->isVisible())
        return;
    const QPoint onMap = Picture1->mapFrom(this, pointedAt());
    zoomReporting(float(onMap.x()), float(onMap.y()));
}

QPoint Form1::pointedAt() const
{
    const QRect visible(0, 0, VisibleWidth, VisibleHeight);
    const QPoint at = mapFromGlobal(QCursor::pos());
    if (!visible.contains(at) || (Text1->isVisible() && Text1->geometry().contains(at))
        || Text2->geometry().contains(at))
        return visible.center();
    return at;
}

PicturePane *Form1::shownPane() const
{
    if (Picture2->isVisible())
        return Picture2;
    return Picture1->isVisible() ? Picture1 : nullptr;
}

QImage Form1::visiblePicture() const
{
    // All that the bars leave free of the window shows the pane: columns 0 to 751, rows 0 to
    // 495. Navigation's visible area, a column narrower and a row taller, is not what shows.
    const PicturePane *pane = shownPane();
    const QRect shown = QRect(-pane->pos(), QSize(VScroll1->x(), HScroll1->y())) & pane->image().rect();
    return pane->image().copy(shown);
}

QString Form1::pointerPosition() const
{
    PicturePane *pane = shownPane();
    const QPointF world = worldAt(pane, pane->mapFrom(this, pointedAt()));
    return QStringLiteral("%1, %2").arg(qRound64(world.x())).arg(qRound64(world.y()));
}

bool Form1::openTile(qint16 column, qint16 row)
{
    const WindowLayout layout{width(), height(), VScroll2->width(), HScroll2->height()};
    bool busy = false;
    const auto restorePointer = qScopeGuard([&] {
        if (busy)
            QGuiApplication::restoreOverrideCursor();
    });
    // What cannot be shown is found before the view switches: the overview stays as it was.
    ZoomWait waited;
    const auto beforeDecoding = [&] {
        // A big tile takes seconds to decode: the pointer says so until the tile is shown or
        // the report comes.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        busy = true;
        // The last tile, hidden since the return, goes before the next is decoded: two large
        // tiles are never held at once.
        if (!Picture2->isVisible())
            Picture2->setPicture(QImage());
    };
    std::optional<ZoomedTile> tile = openRegionTile(m_state, column, row, m_mapsFolder, graphPath(), layout,
                                                    beforeDecoding, [&](TileDecoding &decoding) {
                                                        waited = waitForTile(this, decoding);
                                                        return !waited.givenUp;
                                                    });
    if (waited.closeAsked)
        close();
    if (!tile)
        return false;
    showTile(std::move(*tile));
    return true;
}

void Form1::showTile(ZoomedTile tile)
{
    m_state = tile.state;
    QWidget *const focused = focusWidget();
    Picture1->hide();
    HScroll1->hide();
    VScroll1->hide();
    HScroll2->show();
    VScroll2->show();
    Text2->setText(HintZoomOut);
    Image1->resize(tile.picture.size());
    Picture2->setPicture(std::move(tile.picture), std::move(tile.shapes));
    Picture2->setLeft(0);
    Picture2->setTop(0);
    HScroll2->setValue(0);
    VScroll2->setValue(0);
    Picture2->resize(Image1->width(), Image1->height());
    // A tile smaller than the visible area leaves the range at 0..0, so the bar cannot pull
    // the pane away from the corner.
    HScroll2->setRange(0, tile.hScrollMax);
    VScroll2->setRange(0, tile.vScrollMax);
    m_tileName = tile.name;
    Picture2->setAccessibleName(QStringLiteral("Region tile ") + m_tileName);
    Picture2->show();
    afterViewSwitch(focused, {{HScroll1, HScroll2}, {VScroll1, VScroll2}, {Picture1, Picture2}});
}

void Form1::afterViewSwitch(QWidget *focused, std::initializer_list<std::pair<QWidget *, QWidget *>> counterparts)
{
    // The hidden pane lost its mouse grab: the left release that would end its drag never comes.
    endDrag();
    // The keys go on panning what is shown.
    for (const auto &[hidden, shown] : counterparts) {
        if (focused == hidden)
            shown->setFocus(Qt::OtherFocusReason);
    }
}

void Form1::returnToOverview()
{
    QWidget *const focused = focusWidget();
    Picture2->hide();
    Picture1->show();
    HScroll1->show();
    VScroll1->show();
    HScroll2->hide();
    VScroll2->hide();
    Text2->setText(HintZoomIn);
    afterViewSwitch(focused, {{HScroll2, HScroll1}, {VScroll2, VScroll1}, {Picture2, Picture1}});
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    const PicturePane *shown = shownPane();
    if (event->type() == QEvent::Wheel && shown) {
        wheelEvent(static_cast<QWheelEvent *>(event));
        return true;
    }
    auto *pane = qobject_cast<PicturePane *>(watched);
    if (pane && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), pointerText(pane, help->pos()), pane);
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

QPointF Form1::worldAt(const PicturePane *pane, QPointF at) const
{
    return pane == Picture1 ? m_state.worldAtMapPixel(at) : m_state.worldAtTilePixel(at);
}

QString Form1::pointerText(PicturePane *pane, QPointF at) const
{
    const QPointF world = worldAt(pane, at);
    const QString region = pane == Picture1 ? regionName(TileColumnAt(float(at.x())), TileRowAt(float(at.y()))) : m_tileName;
    return QStringLiteral("X %1, Y %2 \u00b7 region %3").arg(qRound64(world.x())).arg(qRound64(world.y())).arg(region);
}
