#pragma once

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <array>

// The spawn files and region tiles the benchmark runs on, written by it into a temporary
// folder: nothing is read from the source tree but the embedded map.
class BenchFixtures {
public:
    // Start-up spawns: 1, 100 and 1000 placed points, and 70 outlines of 14 vertices
    // (13 placed points each, 910 in all).
    static constexpr std::array<int, 3> PointCounts = {1, 100, 1000};
    static constexpr int OutlineCount = 70;
    // Outline records for the zoom's scaling: the zoom draws them all.
    static constexpr std::array<int, 3> RecordCounts = {1000, 10000, 100000};
    static constexpr int EdgesPerRecord = 14;
    // Region tiles, square; all are the same region.
    static constexpr std::array<int, 3> TileSizes = {512, 1024, 2048};
    static constexpr int TileColumn = 20;
    static constexpr int TileRow = 17;

    // Writes everything; `worldMap` is cut into the tiles. Stops the program on a failure.
    explicit BenchFixtures(const QImage &worldMap);

    QString pointsSpawn(int points) const;
    QString outlinesSpawn() const;
    QString recordsSpawn(int records) const;
    // The folder holding the region tile at `size` pixels square.
    QString mapsFolder(int size) const;
    QString tilePath(int size) const;
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};
