/*
 * Writes the benchmark's inputs into a temporary folder: spawn text files of scattered points and
 * of random outlines, and square JPEG tiles cut from a given world map. A fixed-seed generator
 * makes each file the same on every run, and all coordinates fall within the tile column and row
 * before the bench tile to the origin two after it. The constructor writes everything and ends the
 * program on any failure. The path methods name files under the same folder, so callers find what
 * the constructor wrote.
 */
#include "fixtures.h"

#include "geometry/mapgeometry.h"

#include <QDir>
#include <QFile>
#include <QRect>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace {

// Fixed-seed generator, so every run draws the same spawns.
class Lcg {
public:
    explicit Lcg(std::uint64_t seed) : m_state(seed) {}
    // Uniform in [lo, hi].
    int between(int lo, int hi)
    {
        // One linear congruential step; unsigned arithmetic wraps modulo 2^64.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Only the bits above 33 are used, because the low bits of a power-of-two generator repeat
        // quickly. Then it folds into the range size, e.g. between(800, 6000) gives 800 plus a
        // value from 0 to 5200. The precondition is hi >= lo.
        return lo + int((m_state >> 33) % std::uint64_t(hi - lo + 1));
    }

private:
    std::uint64_t m_state;
};

// World units of the bench's tile and the eight tiles around it, so that the zoom draws some
// of every spawn inside the tile and clips the rest, as a real spawn near a region border does.
struct Around {
    int minX, maxX, minY, maxY;
};

Around aroundTile()
{
    MapGeometry from, to;
    // The two origins bound a three-by-three block: from the tile before the bench tile to the one
    // two after it.
    from.setTileOrigin(BenchFixtures::TileColumn - 1, BenchFixtures::TileRow - 1);
    to.setTileOrigin(BenchFixtures::TileColumn + 2, BenchFixtures::TileRow + 2);
    return {int(from.TileOriginX), int(to.TileOriginX), int(from.TileOriginY), int(to.TileOriginY)};
}

// This is computed once, at static initialisation, and shared by every record generator below.
const Around around = aroundTile();

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "spawnmap-bench: %s\n", qPrintable(what));
    std::exit(1);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write %1").arg(path));
}

QByteArray outlineRecord(Lcg &random)
{
    const int cx = random.between(around.minX, around.maxX);
    const int cy = random.between(around.minY, around.maxY);
    // The radius is in world units. Each vertex then lies between 0.7 and 1.0 of it.
    const int radius = random.between(800, 6000);
    QByteArray record = "any";
    for (int k = 0; k < BenchFixtures::EdgesPerRecord; ++k) {
        const double angle = 2 * std::numbers::pi * k / BenchFixtures::EdgesPerRecord;
        // The factor runs from 0.7 to 1.0. With radius 1000 and a draw of 500, r is 850.
        const double r = radius * (0.7 + 0.3 * random.between(0, 1000) / 1000.0);
        int x = cx + int(std::lround(r * std::cos(angle)));
        const int y = cy + int(std::lround(r * std::sin(angle)));
        // A vertex X of 0 would end the outline early.
        if (x == 0)
            x = 1;
        record += ',' + QByteArray::number(x) + ',' + QByteArray::number(y);
    }
    // Records end in CRLF, like the rest of the file.
    return record + "\r\n";
}

QByteArray spawn(const QByteArray &title, const QByteArray &records, int total)
{
    // The layout is the title line, the records, a Total line with the record count, then the
    // respawn and comment lines.
    return title + "\r\n" + records + "Total," + QByteArray::number(total)
        + "\r\nRespawn,90 segundos\r\nComentario,Generado por el banco de pruebas de spawnmap\r\n";
}

} // namespace

BenchFixtures::BenchFixtures(const QImage &worldMap)
{
    if (!m_folder.isValid())
        fail(QStringLiteral("cannot make a temporary folder"));
    for (int points : PointCounts) {
        // The seed depends on the count, so each file differs yet repeats. For example, 100 points
        // use seed 791900.
        Lcg random(std::uint64_t(points) * 7919);
        QByteArray records;
        for (int n = 0; n < points; ++n)
            records += "sin," + QByteArray::number(random.between(around.minX, around.maxX)) + ','
                + QByteArray::number(random.between(around.minY, around.maxY)) + "\r\n";
        writeFile(pointsSpawn(points), spawn("Bench " + QByteArray::number(points) + " points", records, points));
    }
    {
        Lcg random(70);
        QByteArray records;
        for (int n = 0; n < OutlineCount; ++n)
            records += outlineRecord(random);
        writeFile(outlinesSpawn(), spawn("Bench 70 outlines", records, OutlineCount));
    }
    for (int count : RecordCounts) {
        Lcg random(std::uint64_t(count) + 11);
        QByteArray records;
        // About 200 bytes per record are reserved up front, so the 100000-record file is not
        // regrown repeatedly.
        records.reserve(qsizetype(count) * 200);
        for (int n = 0; n < count; ++n)
            records += outlineRecord(random);
        writeFile(recordsSpawn(count), spawn("Bench " + QByteArray::number(count) + " outlines", records, count));
    }

    // The tiles are the map's region at each size, as the real region tiles are.
    const QRect region = regionRect(TileColumn, TileRow);
    for (int size : TileSizes) {
        if (!QDir().mkpath(mapsFolder(size)))
            fail(QStringLiteral("cannot make %1").arg(mapsFolder(size)));
        // The region is cropped and stretched to size by size, ignoring aspect ratio.
        const QImage tile = worldMap.copy(region).scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // JPEG quality is 80.
        if (!tile.save(tilePath(size), "JPEG", 80))
            fail(QStringLiteral("cannot write %1").arg(tilePath(size)));
    }
}

QString BenchFixtures::pointsSpawn(int points) const
{
    return m_folder.filePath(QStringLiteral("points%1.txt").arg(points));
}

QString BenchFixtures::outlinesSpawn() const
{
    return m_folder.filePath(QStringLiteral("outlines%1.txt").arg(OutlineCount));
}

QString BenchFixtures::recordsSpawn(int records) const
{
    return m_folder.filePath(QStringLiteral("records%1.txt").arg(records));
}

QString BenchFixtures::mapsFolder(int size) const
{
    return m_folder.filePath(QStringLiteral("maps%1").arg(size));
}

QString BenchFixtures::tilePath(int size) const
{
    return regionTilePath(mapsFolder(size), TileColumn, TileRow);
}
