// spawnmap-plainmap: the floors of the viewer's whole-process figures. It does only what any
// program showing the viewer's map must: start Qt, decode the same embedded JPEG, and show it
// in a plain window of the viewer's size. With --empty it shows that window empty, without
// decoding anything: the least a program with a window of that size can do. It ends as soon
// as that window's first frame is painted, the way the viewer does under
// SPAWNMAP_QUIT_ON_FIRST_PAINT.
#include "view/windowdesign.h"
#include "decode/worldmap.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

class MapWindow : public QWidget {
public:
    explicit MapWindow(QImage map)
        : m_map(std::move(map))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setWindowTitle(QStringLiteral("Plain map"));
        setFixedSize(WindowDesign::Inner);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The middle of the map, as the viewer shows a spawn near it.
        const QPoint origin(520, 1050);
        QPainter painter(this);
        if (m_map.isNull())
            painter.fillRect(event->rect(), palette().window());
        else
            painter.drawImage(event->rect().topLeft(), m_map, event->rect().translated(origin));
        if (!m_painted) {
            m_painted = true;
            QTimer::singleShot(0, [] {
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
    }

private:
    QImage m_map;
    bool m_painted = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool empty = argc == 2 && qstrcmp(argv[1], "--empty") == 0;
    QImage map = empty ? QImage() : QImage(QString::fromLatin1(EmbeddedMapPath));
    if (map.isNull() && !empty) {
        std::fprintf(stderr, "spawnmap-plainmap: cannot decode the embedded map\n");
        return 1;
    }
    MapWindow window(std::move(map));
    window.show();
    return app.exec();
}
