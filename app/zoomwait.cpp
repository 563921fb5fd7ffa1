#include "zoomwait.h"

#include "decode/tilepicture.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// An input event of a window, kept to be delivered later.
struct KeptInput {
    QPointer<QWindow> window;
    std::unique_ptr<QEvent> event;
};

// While installed: drops every input event of the program, noting Escape and a close request
// of the window. A mouse button held when it was installed is let go of as usual, so that
// what its press began (a drag, a bar's stepping) ends. Once the zoom is given up, what
// reaches a window is kept instead, for the event loop to deliver once the zoom has unwound.
class InputDuringZoom : public QObject {
public:
    explicit InputDuringZoom(QWidget *window)
        : m_window(window)
        , m_held(QGuiApplication::mouseButtons())
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputDuringZoom() override { QCoreApplication::instance()->removeEventFilter(this); }

    ZoomWait result;
    std::vector<KeptInput> kept;   // what came after the zoom was given up, in order

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Close) {
            if (watched != m_window && watched != m_window->windowHandle())
                return false;
            result.givenUp = result.closeAsked = true;
            event->ignore();
            return true;
        }
        if (!isInput(type))
            return false;
        // Input reaches a window first; a widget's comes from it, or was sent to the widget
        // straight.
        QWindow *const window = watched->isWindowType() ? static_cast<QWindow *>(watched) : nullptr;
        if (isKey(type) && window && pairedWithOverride(static_cast<QKeyEvent *>(event)))
            return true;   // the press whose ShortcutOverride came just before: handled with it
        if (result.givenUp) {
            if (window)
                keep(window, event);
            return true;
        }
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:   // Escape is a shortcut of the window's, which comes first
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                result.givenUp = true;
            return true;
        case QEvent::MouseButtonRelease:
            return !(m_held & static_cast<QMouseEvent *>(event)->button());
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Pressed anew, and so let go of meanwhile: its release is dropped with the press.
            m_held &= ~static_cast<QMouseEvent *>(event)->button();
            return true;
        default:
            return true;
        }
    }

private:
    static bool isKey(QEvent::Type type)
    {
        return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
    }
    static bool isInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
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

    // A key pressed comes to the window as a ShortcutOverride, then, unless a shortcut took
    // it, as a KeyPress. True for that KeyPress.
    bool pairedWithOverride(const QKeyEvent *key)
    {
        const bool paired = key->type() == QEvent::KeyPress && m_override
                            && m_override->first == key->key() && m_override->second == key->timestamp();
        m_override.reset();
        if (key->type() == QEvent::ShortcutOverride)
            m_override.emplace(key->key(), key->timestamp());
        return paired;
    }

    void keep(QWindow *window, QEvent *event)
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::ShortcutOverride) {
            // Delivered again as the key press it is: a key press sent to a widget is tried
            // as a shortcut first, as the window system's is.
            const auto *key = static_cast<QKeyEvent *>(event);
            auto press = std::make_unique<QKeyEvent>(QEvent::KeyPress, key->key(), key->modifiers(),
                                                     key->nativeScanCode(), key->nativeVirtualKey(),
                                                     key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                                                     quint16(key->count()));
            press->setTimestamp(key->timestamp());
            kept.push_back({window, std::move(press)});
        } else if (isKey(type) || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
                   || type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove || type == QEvent::Wheel) {
            kept.push_back({window, std::unique_ptr<QEvent>(event->clone())});
        }
        // Touch, tablet and gesture input, whose state Qt keeps per device, is dropped.
    }

    QWidget *m_window;
    Qt::MouseButtons m_held;   // held when the wait began, not pressed again since
    std::optional<std::pair<int, quint64>> m_override;   // key and time of the last ShortcutOverride
};

} // namespace

ZoomWait waitForTile(QWidget *window, TileDecoding &decoding, const std::function<bool()> &givenUpElsewhere)
{
    if (!window->isVisible())
        return {};
    ZoomWait result;
    std::vector<KeptInput> kept;
    bool aimedAtWhatGoes = false;   // the window closes, its view is replaced, the program ends
    {
        InputDuringZoom input(window);
        // The decoding's thread posts an event when it ends, which wakes this loop.
        decoding.wakeWhenReady();
        const auto elsewhere = [&] { return givenUpElsewhere && givenUpElsewhere(); };
        const auto settled = [&] { return decoding.ready() || input.result.givenUp || elsewhere(); };
        // A loop of its own, so that the program's end (QCoreApplication::exit) ends it too;
        // it looks at the decoding and the input after each pass over the events, as it wakes
        // and before it sleeps.
        QEventLoop loop;
        const auto quitIfSettled = [&] {
            if (settled())
                loop.quit();
        };
        QAbstractEventDispatcher *const dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &loop, quitIfSettled);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, quitIfSettled);
        if (!settled())
            loop.exec();
        const bool programEnds = !settled();
        result = input.result;
        result.givenUp = result.givenUp || elsewhere() || programEnds;
        aimedAtWhatGoes = result.closeAsked || elsewhere() || programEnds;
        kept = std::move(input.kept);
    }
    // What came after Escape goes to the back of the queue, in order: the event loop delivers
    // it once the zoom has unwound, as on an idle window. Input aimed at what goes is dropped:
    // a right-click that came with a close request would zoom on in a closed window.
    if (aimedAtWhatGoes)
        return result;
    for (KeptInput &input : kept)
        if (input.window)
            QCoreApplication::postEvent(input.window, input.event.release());
    return result;
}
