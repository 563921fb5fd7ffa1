#include "zoomwait.h"

#include "tilepicture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace {

// Drops every input event of the program while installed, noting Escape and a close request
// of the window.
class InputDuringZoom : public QObject {
public:
    explicit InputDuringZoom(QWidget *window)
        : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputDuringZoom() override { QCoreApplication::instance()->removeEventFilter(this); }

    ZoomWait result;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:   // Escape is a shortcut of the window's, which comes first
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                result.givenUp = true;
            return true;
        case QEvent::Close:
            if (watched != m_window && watched != m_window->windowHandle())
                return false;
            result.givenUp = result.closeAsked = true;
            event->ignore();
            return true;
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
            return true;
        default:
            return false;
        }
    }

private:
    QWidget *m_window;
};

} // namespace

ZoomWait waitForTile(QWidget *window, TileDecoding &decoding)
{
    if (!window->isVisible())
        return {};
    InputDuringZoom input(window);
    // The decoding's thread posts an event when it ends, which wakes this loop.
    decoding.wakeWhenReady();
    while (!decoding.ready() && !input.result.givenUp)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return input.result;
}
