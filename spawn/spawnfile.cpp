#include "spawnfile.h"

#include "spawnerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <filesystem>
#include <system_error>

namespace {

// Windows-1252 code points for bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeCp1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char b = *p++;
        if (b < 0x80)
            continue;
        int more = 0;
        unsigned int code = 0;
        unsigned int least = 0;
        if (b >= 0xC2 && b <= 0xDF) { more = 1; code = b & 0x1F; least = 0x80; }
        else if (b >= 0xE0 && b <= 0xEF) { more = 2; code = b & 0x0F; least = 0x800; }
        else if (b >= 0xF0 && b <= 0xF4) { more = 3; code = b & 0x07; least = 0x10000; }
        else return false;
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        p += more;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

// The whole of `file`, read into memory kept for the thread: a spawn is read afresh on every
// zoom, and for a large one fresh memory costs more than the reading. A buffer still in use
// elsewhere is left to it (the bytes are shared, and copied before they change).
QByteArray readWhole(QFile &file)
{
    static thread_local QByteArray buffer;
    buffer.resize(qMax<qint64>(0, file.size()));
    const qint64 got = buffer.isEmpty() ? 0 : file.read(buffer.data(), buffer.size());
    buffer.resize(qMax<qint64>(0, got));
    // Whatever the size said: a pipe has none, and a file may have grown.
    buffer += file.readAll();
    return buffer;
}

// What `path` is when it exists and is neither a file nor a folder ("a named pipe"); empty
// otherwise.
QString notAFile(const QString &path)
{
    std::error_code error;
    switch (std::filesystem::status(std::filesystem::path(path.toStdU16String()), error).type()) {
    case std::filesystem::file_type::fifo: return QStringLiteral("a named pipe");
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block: return QStringLiteral("a device");
    case std::filesystem::file_type::socket: return QStringLiteral("a socket");
    default: return QString();
    }
}

} // namespace

SpawnFile::SpawnFile(const QString &path)
    : m_displayName(QFileInfo(path).fileName())
{
    QFileInfo info(path);
    // Reports name the path as the user would type it on this system.
    const QString shown = QDir::toNativeSeparators(path);
    if (!info.exists())
        throw SpawnError(ErrorKind::FileNotFound, QStringLiteral("cannot find %1").arg(shown));
    // A pipe or a device would be waited on, or read without end: only a file is opened.
    if (const QString kind = notAFile(path); !kind.isEmpty())
        throw SpawnError(ErrorKind::FileAccess, QStringLiteral("cannot read %1 (it is %2, not a file)").arg(shown, kind));
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw SpawnError(ErrorKind::FileAccess,
                         QStringLiteral("cannot read %1%2").arg(shown,
                             info.isDir() ? QStringLiteral(" (it is a folder)") : QStringLiteral(": ") + file.errorString()));
    m_bytes = readWhole(file);
    if (file.error() != QFileDevice::NoError)
        throw SpawnError(ErrorKind::FileAccess, QStringLiteral("cannot read %1: %2").arg(shown, file.errorString()));
    m_utf8 = isValidUtf8(m_bytes);
}

SpawnFile::SpawnFile(QByteArray bytes, QString displayName)
    : m_bytes(std::move(bytes))
    , m_displayName(std::move(displayName))
    , m_utf8(isValidUtf8(m_bytes))
{
}

bool SpawnFile::readLine(QString &line)
{
    if (m_pos >= m_bytes.size())
        return false;
    qsizetype end = m_bytes.indexOf('\r', m_pos);
    if (end < 0)
        end = m_bytes.size();
    const QByteArrayView raw = QByteArrayView(m_bytes).sliced(m_pos, end - m_pos);
    line = m_utf8 ? QString::fromUtf8(raw) : decodeCp1252(raw);
    m_pos = end + 1;
    if (m_pos < m_bytes.size() && end < m_bytes.size() && m_bytes[m_pos] == '\n')
        ++m_pos;
    ++m_lineNumber;
    return true;
}
