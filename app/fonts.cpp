#include "fonts.h"

#include <QFontDatabase>
#include <QResource>

void loadEmbeddedFonts()
{
    static const bool loaded = [] {
        for (const char *file : {":/spawnmap/fonts/DejaVuSansMono.ttf", ":/spawnmap/fonts/DejaVuSans.ttf"}) {
            // The font is read where the program carries it, not copied.
            const QResource font(QString::fromLatin1(file));
            if (font.compressionAlgorithm() == QResource::NoCompression)
                QFontDatabase::addApplicationFontFromData(
                    QByteArray::fromRawData(reinterpret_cast<const char *>(font.data()), qsizetype(font.size())));
            else
                QFontDatabase::addApplicationFont(font.fileName());
        }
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

QFont hintFont()
{
    QFont font(hintFontFamily());
    font.setPixelSize(9);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setWordSpacing(-1);
    return font;
}
