#include "fonts.h"

#include "view/windowdesign.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QResource>
#include <QTextLayout>

#include <cmath>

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

static QString commentFontFamily()
{
    return QStringLiteral("DejaVu Sans Mono");
}

QFont commentFont(qreal ratio)
{
    QFont font(commentFontFamily());
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    // A blank is a character as wide as the others: the box never takes the narrowed blanks
    // of the window's font, the hint's.
    font.setWordSpacing(0);
    if (ratio == 1.0) {
        font.setHintingPreference(QFont::PreferFullHinting);
        return font;
    }
    font.setHintingPreference(QFont::PreferVerticalHinting);
    font.setLetterSpacing(QFont::AbsoluteSpacing, WindowDesign::CommentCharacterWidth - QFontMetricsF(font).horizontalAdvance(u'M'));
    return font;
}

static QString hintFontFamily()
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

void drawLineSpacedAsAt100(QPainter &painter, const QRect &box, const QString &text, const QFont &font)
{
    if (!painter.device() || painter.device()->devicePixelRatio() == 1.0) {
        painter.setFont(font);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        return;
    }
    // Laid out without a paint device, the font measures as on a plain screen.
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(box.width());
    layout.endLayout();
    // Centred as drawText() centres it; on a plain screen the hinted font's ascent is a whole
    // pixel, rounded up, while a scaled screen's layout gives it unrounded: the baseline stays
    // where it is at 100%.
    const qreal top = box.top() + (box.height() - line.height()) / 2 + std::ceil(line.ascent()) - line.ascent();
    QFont unhinted = font;
    unhinted.setHintingPreference(QFont::PreferVerticalHinting);
    const QRawFont glyphs = QRawFont::fromFont(unhinted);
    for (QGlyphRun run : layout.glyphRuns()) {
        run.setRawFont(glyphs);
        painter.drawGlyphRun(QPointF(box.left(), top), run);
    }
}
