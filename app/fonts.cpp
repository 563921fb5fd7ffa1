#include "fonts.h"

#include <QFontDatabase>

void loadEmbeddedFonts()
{
    static const bool loaded = [] {
        for (const char *file : {":/spawnmap/fonts/DejaVuSansMono.ttf", ":/spawnmap/fonts/DejaVuSans.ttf"})
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        return true;
    }();
    (void)loaded;
}

QString commentFontFamily()
{
    return QStringLiteral("DejaVu Sans Mono");
}

QString hintFontFamily()
{
    return QStringLiteral("DejaVu Sans");
}
