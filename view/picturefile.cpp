#include "picturefile.h"

#include "platform/platform.h"
#include "spawn/spawnerror.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// What an image writer writes, handed to `file` (unbuffered) whole: a write the system takes
// only in part, as a disk fills up, is followed by one for the rest, which the system refuses
// with its reason; the file keeps that reason. From then on what comes is dropped, unwritten,
// as if written: told of a failure, the writer would stop with a jump past its own clean-up
// (Qt's PNG writer leaks a row so, and says "libpng error" on standard error), while the
// rest of the picture takes no longer to encode than a picture written whole.
class WholeWrites : public QIODevice {
public:
    explicit WholeWrites(QFileDevice &file)
        : m_file(file)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        for (qint64 done = 0; done < length && !m_refused;) {
            const qint64 written = m_file.write(data + done, length - done);
            if (written > 0)
                done += written;
            else
                m_refused = true;
        }
        return length;
    }

private:
    QFileDevice &m_file;
    bool m_refused = false;
};

// Writes `picture` as `format` through a temporary file that replaces `outputPath` only when
// complete; what the system says of a failure is the reason given.
void writeAtomically(const QImage &picture, const QString &outputPath, const QStringList &inputs, const PictureFormat &format)
{
    const QString path = QDir::toNativeSeparators(outputPath);
    for (const QString &input : inputs) {
        if (sameFile(outputPath, input))
            throw SpawnError(ErrorKind::FileAccess, QStringLiteral("is an input; refusing to write over it"), path);
    }
    // Qt names the file in its texts as it is given here, with "/" on every system.
    const QString given = QDir::fromNativeSeparators(outputPath);
    const auto failed = [&](const QSaveFile &file) {
        return SpawnError(ErrorKind::FileAccess,
                          QStringLiteral("cannot be written: %1").arg(withNativePath(file.errorString(), given, QDir::separator())),
                          path);
    };
    QSaveFile file(given);
    // Unbuffered: each write reaches the system as the writer makes it, and what the system
    // refuses (a full disk, a file too large) is known with its reason, not left for commit(),
    // which would take a file cut short for a whole one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw failed(file);
    WholeWrites whole(file);
    // Thrown, the temporary file goes.
    const bool encoded = picture.save(&whole, format.name, format.quality);
    if (file.error() != QFileDevice::NoError)
        throw failed(file);
    if (!encoded)
        throw SpawnError(ErrorKind::FileAccess, QStringLiteral("cannot be written as %1").arg(QLatin1String(format.name)), path);
    if (!file.commit())
        throw failed(file);
}

} // namespace

void writePngAtomically(const QImage &picture, const QString &outputPath, const QStringList &inputs)
{
    writeAtomically(picture, outputPath, inputs, pictureFormats().front());
}

const std::vector<PictureFormat> &pictureFormats()
{
    static const std::vector<PictureFormat> formats{
        {"PNG", -1, {QStringLiteral("png")}, QStringLiteral("PNG pictures (*.png)")},
        {"JPEG", 95, {QStringLiteral("jpg"), QStringLiteral("jpeg")}, QStringLiteral("JPEG pictures (*.jpg *.jpeg)")},
        {"BMP", -1, {QStringLiteral("bmp")}, QStringLiteral("BMP pictures (*.bmp)")},
    };
    return formats;
}

void writePictureAtomically(const QImage &picture, const QString &path, const QStringList &inputs)
{
    // The name's extension, as the file system would show it: after its last dot.
    const QString name = QFileInfo(path).fileName();
    const QString extension = name.contains(u'.') ? name.section(u'.', -1).toLower() : QString();
    for (const PictureFormat &format : pictureFormats()) {
        if (format.extensions.contains(extension)) {
            writeAtomically(picture, path, inputs, format);
            return;
        }
    }
    QStringList known;
    for (const PictureFormat &format : pictureFormats())
        for (const QString &one : format.extensions)
            known << u'.' + one;
    throw SpawnError(ErrorKind::FileAccess,
                     QStringLiteral("cannot be written: pictures are saved as %1 or %2, and the name ends in none of these")
                         .arg(known.mid(0, known.size() - 1).join(QStringLiteral(", ")), known.last()),
                     QDir::toNativeSeparators(path));
}

QString withNativePath(QString reason, const QString &path, QChar separator)
{
    QString internal = path;
    internal.replace(separator, u'/');
    QString native = internal;
    native.replace(u'/', separator);
    return reason.replace(internal, native);
}

QString pictureFileName(const QString &title)
{
    // What Windows refuses in a name, which Linux takes but a copy to Windows would not.
    QString name;
    for (const QChar c : title)
        name += c.unicode() < 32 || QStringView(u"\\/:*?\"<>|").contains(c) ? u'_' : c;
    // Windows drops blanks and dots at a name's end, and keeps its devices' names.
    while (name.endsWith(u' ') || name.endsWith(u'.'))
        name.chop(1);
    name = name.trimmed();
    // Windows takes a device's name for the device, in any letter case, alone or before an
    // extension, blanks between them or not ("NUL.txt", "aux .mapa"): "_" after it makes it a
    // name. The superscript digits are COM's and LPT's too.
    static const QRegularExpression device(
        QStringLiteral("^(con|prn|aux|nul|(com|lpt)[0-9\u00b9\u00b2\u00b3]) *(\\.|$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = device.match(name); match.hasMatch())
        name.insert(match.capturedEnd(1), u'_');
    return (name.isEmpty() ? QStringLiteral("spawnmap") : name) + QStringLiteral(".png");
}
