// spawnmap-bench: every hot path of the viewer against the floor that bounds it, in one run,
// ending with a table of medians and their ratios. See bench/README.md.
#include "fixtures.h"
#include "processrace.h"

#include "app/form1.h"
#include "app/picturepane.h"
#include "app/reporter.h"
#include "view/tilezoom.h"
#include "view/windowdesign.h"
#include "view/zoomlevels.h"
#include "decode/worldmap.h"
#include "spawn/spawnfile.h"

#include <QApplication>
#include <QBackingStore>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Rounds whose untimed part dwarfs the timed one get a fixed count instead of filling the
// minimum time: Form_Load needs a fresh copy of the map each round, and the window repaints
// between drag steps.
constexpr benchmark::IterationCount FormLoadRounds = 60;
constexpr benchmark::IterationCount DragSteps = 3000;
// A first step to a level needs a fresh window each round.
constexpr benchmark::IterationCount FirstLevelRounds = 15;
// The world map's levels below 100%, as the levels list has them: 1 is 50%.
constexpr int MapLevels = 3;

// The visible part of a pane, window pixels.
constexpr int VisibleWidth = WindowDesign::VisibleWidth;
constexpr int VisibleHeight = WindowDesign::VisibleHeight;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The window's boxes would wait for a click; the benchmark only needs to know of them.
class CountingReporter : public Reporter {
public:
    void launchMessage(const QString &) override { ++messages; }
    void error(const QString &text) override
    {
        ++messages;
        lastError = text;
    }
    int messages = 0;
    QString lastError;
};

struct Context {
    QImage worldMap;
    std::unique_ptr<BenchFixtures> fixtures;
    QImage::Format screenFormat = QImage::Format_RGB32;
};

Context &context()
{
    static Context c;
    return c;
}

// A window after start-up on `graph`, as the viewer shows it. The map is a copy of its own,
// as the viewer's is, so that drawing on it never has to detach it first.
struct LoadedWindow {
    CountingReporter reporter;
    std::unique_ptr<Form1> form;

    explicit LoadedWindow(const QString &graph, bool shown = true)
    {
        form = std::make_unique<Form1>(QStringList{QStringLiteral("vornex2")}, graph, reporter);
        if (form->Form_Load([] { return context().worldMap.copy(); }) != 0)
            qFatal("start-up failed on %s: %s", qPrintable(graph), qPrintable(reporter.lastError));
        if (shown) {
            form->show();
            if (!QTest::qWaitForWindowExposed(form.get()))
                qFatal("the window was never exposed");
            QCoreApplication::processEvents();
        }
    }
};

// Start-up as main() runs it once Qt is up: the map is decoded on its own thread while the
// window is built, then the viewer's own start-up, until the window is ready to show.
// Tearing the window down afterwards is not start-up and is not timed.
void startUp(benchmark::State &state, const QString &graph)
{
    CountingReporter reporter;
    for (auto _ : state) {
        const auto begin = Clock::now();
        WorldMapDecoding decoding;
        auto form = std::make_unique<Form1>(QStringList{QStringLiteral("vornex2")}, graph, reporter);
        const int status = form->Form_Load([&] { return decoding.take(); });
        state.SetIterationTime(secondsBetween(begin, Clock::now()));
        if (status != 0) {
            state.SkipWithError("start-up did not reach a window ready to show");
            break;
        }
    }
}

// Form_Load alone, on a map already decoded: what start-up adds to the decoding.
void formLoad(benchmark::State &state, const QString &graph)
{
    CountingReporter reporter;
    for (auto _ : state) {
        Form1 form(QStringList{QStringLiteral("vornex2")}, graph, reporter);
        QImage map = context().worldMap.copy();
        const auto begin = Clock::now();
        const int status = form.Form_Load([&] { return std::move(map); });
        state.SetIterationTime(secondsBetween(begin, Clock::now()));
        if (status != 0) {
            state.SkipWithError("start-up failed");
            break;
        }
    }
}

// The map decoded alone, the way the viewer decodes it: on its own thread, into prepared
// memory, with nothing else going on. Like start-up, it is timed up to the decoded picture;
// giving the picture back afterwards is not timed.
void decodeWorldMap(benchmark::State &state)
{
    for (auto _ : state) {
        const auto begin = Clock::now();
        WorldMapDecoding decoding;
        QImage map = decoding.take();
        state.SetIterationTime(secondsBetween(begin, Clock::now()));
        benchmark::DoNotOptimize(map.constBits());
    }
}

// The map decoded the plain way, on this thread into a picture the decoder allocates, as the
// plain map program does. In a long-running process that memory is recycled from the last
// round, which a starting viewer never has.
void decodeWorldMapPlain(benchmark::State &state)
{
    for (auto _ : state) {
        const auto begin = Clock::now();
        QImage map = QImageReader(QString::fromLatin1(EmbeddedMapPath)).read();
        state.SetIterationTime(secondsBetween(begin, Clock::now()));
        benchmark::DoNotOptimize(map.constBits());
    }
}

void decodeTile(benchmark::State &state, int size)
{
    const QString path = context().fixtures->tilePath(size);
    for (auto _ : state) {
        QImageReader reader(path);
        QImage tile = reader.read();
        if (tile.isNull()) {
            state.SkipWithError("the tile cannot be decoded");
            break;
        }
        benchmark::DoNotOptimize(tile.constBits());
    }
}

// The right-click zoom on the 1000-point spawn: header, the tile's one decoding, the spawn
// drawn at tile scale. The repaint that follows runs between the timed zooms.
void zoom(benchmark::State &state, int size)
{
    LoadedWindow window(context().fixtures->pointsSpawn(1000));
    window.form->setMapsFolder(context().fixtures->mapsFolder(size));
    for (auto _ : state) {
        const auto begin = Clock::now();
        const bool opened = window.form->openTile(BenchFixtures::TileColumn, BenchFixtures::TileRow);
        state.SetIterationTime(secondsBetween(begin, Clock::now()));
        if (!opened) {
            state.SkipWithError("the tile was not opened");
            break;
        }
        QCoreApplication::processEvents();
    }
}

// Pointer positions of a drag: the press at step 0, then steps that move the pane a few
// pixels one way and back, so that every step moves it and it never reaches an edge.
QPointF dragPosition(int step)
{
    if (step == 0)
        return QPointF(400, 300);
    return step % 2 ? QPointF(407, 303) : QPointF(393, 297);
}

// The 2048 tile, scrolled away from its corner so that drags can go either way.
void openScrolledTile(Form1 &form)
{
    form.setMapsFolder(context().fixtures->mapsFolder(2048));
    if (!form.openTile(BenchFixtures::TileColumn, BenchFixtures::TileRow))
        qFatal("the 2048 tile was not opened");
    form.HScroll2->setValue(600);
    form.VScroll2->setValue(600);
}

// One drag step: the pane's move handler and its writes to the bars. The window repaints
// between batches of steps, untimed, as it would between pointer events.
void dragStep(benchmark::State &state, bool tile, int level)
{
    LoadedWindow window(context().fixtures->pointsSpawn(1000));
    Form1 &form = *window.form;
    if (tile) {
        openScrolledTile(form);
        QCoreApplication::processEvents();
    }
    // Zoomed out about the view's centre: the pane still larger than the view at 50% and 25%.
    form.stepLevel(-level, visibleCentre());
    QCoreApplication::processEvents();
    const QPointF start = dragPosition(0);
    tile ? form.Picture2_MouseDown(1, 0, float(start.x()), float(start.y()))
         : form.Picture1_MouseDown(1, 0, float(start.x()), float(start.y()));
    int step = 0;
    for (auto _ : state) {
        const QPointF at = dragPosition(++step);
        const auto begin = Clock::now();
        tile ? form.Picture2_MouseMove(1, 0, float(at.x()), float(at.y()))
             : form.Picture1_MouseMove(1, 0, float(at.x()), float(at.y()));
        state.SetIterationTime(secondsBetween(begin, Clock::now()));
        if (step % 16 == 0)
            QCoreApplication::processEvents();
    }
    tile ? form.Picture2_MouseUp(1, 0, 400, 300) : form.Picture1_MouseUp(1, 0, 400, 300);
}

// The painted frame of the shown pane's visible area, into a picture of the screen's format.
void renderVisible(PicturePane *pane)
{
    static QImage target(VisibleWidth, VisibleHeight, context().screenFormat);
    pane->render(&target, QPoint(), QRegion(QRect(-pane->pos(), QSize(VisibleWidth, VisibleHeight))), QWidget::RenderFlags());
    benchmark::DoNotOptimize(target.constBits());
}

// A level change from the key to the painted frame: the map from 100% straight to level
// `level` (Ctrl+wheel by that many notches), the first time in a fresh window (the scaled
// picture made then) or again (made before).
void levelChange(benchmark::State &state, int level, bool first)
{
    std::unique_ptr<LoadedWindow> window;
    if (!first)
        window = std::make_unique<LoadedWindow>(context().fixtures->pointsSpawn(1000));
    for (auto _ : state) {
        if (first)
            window = std::make_unique<LoadedWindow>(context().fixtures->pointsSpawn(1000));
        Form1 &form = *window->form;
        const auto begin = Clock::now();
        form.stepLevel(-level, visibleCentre());
        renderVisible(form.Picture1);
        state.SetIterationTime(secondsBetween(begin, Clock::now()));
        form.fullLevel();
        if (form.Picture1->levelIndex() != 0)
            qFatal("the map did not go back to 100%%");
    }
}

// Drawing the map's scaled picture once: scaled smoothly from the 100% map to the level's
// size, then its visible area drawn.
void scaleMapFloor(benchmark::State &state, int level)
{
    const ZoomLevel chosen = zoomLevels(context().worldMap.size()).at(size_t(level));
    QImage target(VisibleWidth, VisibleHeight, context().screenFormat);
    for (auto _ : state) {
        const QImage scaled = context().worldMap.scaled(chosen.sizeOf(context().worldMap.size()), Qt::IgnoreAspectRatio,
                                                        Qt::SmoothTransformation);
        QPainter painter(&target);
        painter.drawImage(QPoint(0, 0), scaled, QRect(QPoint(0, 0), target.size()));
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// What the levels of `picture` hold besides it, made as the viewer makes them, against the
// 100% picture's own bytes; and the seconds its 50% took to make against those of scaling the
// picture to that size alone.
struct LevelCost {
    qint64 addedBytes = 0;
    qint64 fullBytes = 0;
    double firstSeconds = 0;
    double scaleSeconds = 0;
};
LevelCost levelCost(QImage picture, const std::vector<PaneShape> &shapes)
{
    LevelCost cost;
    cost.fullBytes = picture.sizeInBytes();
    const QSize half = zoomLevels(picture.size()).at(1).sizeOf(picture.size());
    auto begin = Clock::now();
    benchmark::DoNotOptimize(picture.scaled(half, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).constBits());
    cost.scaleSeconds = secondsBetween(begin, Clock::now());
    PictureLevels levels{SpawnPicture(std::move(picture), shapes)};
    begin = Clock::now();
    levels.at(1);
    cost.firstSeconds = secondsBetween(begin, Clock::now());
    for (size_t index = 1; index < levels.levels().size(); ++index)
        cost.addedBytes += levels.at(index).image().sizeInBytes();
    return cost;
}

// Drawing the visible area's worth of map with QPainter into a picture of the screen's
// format: what any painting of that area costs at least.
void drawImage(benchmark::State &state)
{
    QImage target(VisibleWidth, VisibleHeight, context().screenFormat);
    const QRect source(520, 1050, VisibleWidth, VisibleHeight);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(QPoint(0, 0), context().worldMap, source);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The same at a screen scale of 150%: the map piece drawn smoothly scaled onto 1.5 times the
// pixels, what any painting of that area at 150% costs at least.
void drawImageScaled(benchmark::State &state)
{
    QImage target(qRound(VisibleWidth * 1.5), qRound(VisibleHeight * 1.5), context().screenFormat);
    target.setDevicePixelRatio(1.5);
    const QRect source(520, 1050, VisibleWidth, VisibleHeight);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, VisibleWidth, VisibleHeight), context().worldMap, QRectF(source));
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The pane painting its visible area, through Qt's widget painting, into a picture of the
// screen's format at screen scale `scale`.
void paintPane(benchmark::State &state, bool tile, qreal scale)
{
    LoadedWindow window(context().fixtures->pointsSpawn(1000));
    Form1 &form = *window.form;
    PicturePane *pane = form.Picture1;
    if (tile) {
        openScrolledTile(form);
        pane = form.Picture2;
    }
    QCoreApplication::processEvents();
    const QRect visible(-pane->pos(), QSize(VisibleWidth, VisibleHeight));
    QImage target(qRound(VisibleWidth * scale), qRound(VisibleHeight * scale), context().screenFormat);
    target.setDevicePixelRatio(scale);
    for (auto _ : state) {
        pane->render(&target, QPoint(), QRegion(visible), QWidget::RenderFlags());
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The zoom's work besides decoding, on a 1024 tile with a spawn of outline records: the file
// read and every record drawn, keeping what can show on the tile. Its time per edge should
// not grow with the spawn.
void zoomEdges(benchmark::State &state, int records)
{
    LoadedWindow window(context().fixtures->pointsSpawn(1), false);
    WindowState chosen = window.form->state();
    chosen.AnchorX = BenchFixtures::TileColumn;
    chosen.AnchorY = BenchFixtures::TileRow;
    const QString tile = context().fixtures->tilePath(1024);
    const QString graph = context().fixtures->recordsSpawn(records);
    for (auto _ : state) {
        const auto begin = Clock::now();
        const ZoomedTile zoomed = prepareZoom(chosen, QSize(1024, 1024), tile, [&] { return SpawnFile(graph); });
        benchmark::DoNotOptimize(zoomed.shapes.data());
        state.SetIterationTime(secondsBetween(begin, Clock::now()));
    }
    state.counters["edges/s"] = benchmark::Counter(double(records) * BenchFixtures::EdgesPerRecord,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// Keeps the median time per iteration of every benchmark, in seconds, besides printing the
// usual console report.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string &name = run.run_name.function_name;
            // A single repetition has no aggregates: its one run is the figure.
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    m_medians[name] = seconds;
                    m_haveMedian.insert(name);
                }
            } else if (!m_haveMedian.count(name)) {
                m_medians[name] = seconds;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::optional<double> median(const std::string &name) const
    {
        const auto it = m_medians.find(name);
        return it == m_medians.end() ? std::nullopt : std::optional<double>(it->second);
    }

private:
    std::map<std::string, double> m_medians;
    std::set<std::string> m_haveMedian;
};

// ---- checks for work that should not be there ------------------------------------------

// ---- the whole process ---------------------------------------------------------------------

struct ProcessFigures {
    int runs = 0;
    double viewerSeconds = 0, plainSeconds = 0, emptySeconds = 0;
    double viewerKiB = 0, plainKiB = 0, emptyKiB = 0;
    QString failure;
};

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The viewer, the plain map program and the empty window, each to its first painted frame,
// run after run, in turn, each round starting with the next of them so that none always goes
// first.
ProcessFigures raceProcesses(int runs)
{
    ProcessFigures figures;
    QTemporaryDir programFolder;
    const QString viewer = programFolder.filePath(QStringLiteral("spawnmap"));
    // The viewer reads graph.txt beside itself: it runs from a program folder of its own.
    if (!QFile::copy(QStringLiteral(VIEWER_PATH), viewer)
        || !QFile::copy(context().fixtures->pointsSpawn(1000), programFolder.filePath(QStringLiteral("graph.txt")))) {
        figures.failure = QStringLiteral("cannot make the viewer's program folder");
        return figures;
    }
    QFile::setPermissions(viewer, QFile::permissions(viewer) | QFileDevice::ExeOwner);
    const QString plain = QStringLiteral(PLAIN_PATH);
    const QStringList quitEnv{QStringLiteral("SPAWNMAP_QUIT_ON_FIRST_PAINT=1")};
    std::vector<double> seconds[3], kib[3];   // viewer, plain map program, empty window
    const auto once = [&](int program, bool keep) {
        const QString launcher = QStringLiteral(LAUNCH_PATH);
        const ProcessRun run = program == 0 ? runProcess(launcher, viewer, {QStringLiteral("vornex2")}, quitEnv, 30000)
                             : program == 1 ? runProcess(launcher, plain, {}, {}, 30000)
                                            : runProcess(launcher, plain, {QStringLiteral("--empty")}, {}, 30000);
        if (!run.ok) {
            figures.failure = run.failure;
            return false;
        }
        if (keep) {
            seconds[program].push_back(run.seconds);
            kib[program].push_back(double(run.peakKiB));
        }
        return true;
    };
    // One unkept run each fills the file caches.
    for (int program = 0; program < 3; ++program)
        if (!once(program, false))
            return figures;
    for (int i = 0; i < runs; ++i)
        for (int k = 0; k < 3; ++k)
            if (!once((i + k) % 3, true))
                return figures;
    figures.runs = runs;
    figures.viewerSeconds = medianOf(seconds[0]);
    figures.plainSeconds = medianOf(seconds[1]);
    figures.emptySeconds = medianOf(seconds[2]);
    figures.viewerKiB = medianOf(kib[0]);
    figures.plainKiB = medianOf(kib[1]);
    figures.emptyKiB = medianOf(kib[2]);
    return figures;
}

// ---- the table ------------------------------------------------------------------------------

QString formatSeconds(double s)
{
    if (s >= 1)
        return QString::number(s, 'f', 3) + QStringLiteral(" s");
    if (s >= 1e-3)
        return QString::number(s * 1e3, 'f', 2) + QStringLiteral(" ms");
    return QString::number(s * 1e6, 'f', 2) + QStringLiteral(" us");
}

class Table {
public:
    void row(const QString &figure, const QString &value, const QString &floor, const QString &floorValue,
             const QString &ratio, const QString &target, std::optional<bool> met)
    {
        m_rows.push_back({figure, value, floor, floorValue, ratio, target,
                          met ? (*met ? QStringLiteral("yes") : QStringLiteral("NO")) : QStringLiteral("-")});
    }
    void print() const
    {
        const QStringList head{QStringLiteral("figure"), QStringLiteral("median"), QStringLiteral("floor"),
                               QStringLiteral("floor median"), QStringLiteral("ratio"), QStringLiteral("target"),
                               QStringLiteral("met")};
        std::vector<qsizetype> width(head.size());
        for (qsizetype c = 0; c < head.size(); ++c) {
            width[c] = head[c].size();
            for (const QStringList &r : m_rows)
                width[c] = std::max(width[c], r[c].size());
        }
        const auto line = [&](const QStringList &cells) {
            QString text = QStringLiteral("|");
            for (qsizetype c = 0; c < cells.size(); ++c)
                text += u' ' + cells[c].leftJustified(width[c]) + QStringLiteral(" |");
            std::printf("%s\n", qPrintable(text));
        };
        line(head);
        QStringList rule;
        for (qsizetype w : width)
            rule << QString(w, u'-');
        line(rule);
        for (const QStringList &r : m_rows)
            line(r);
    }

private:
    std::vector<QStringList> m_rows;
};

QString ratioText(double r)
{
    return QString::number(r, 'f', 2) + u'x';
}

int processRunsFrom(int &argc, char **argv)
{
    int runs = 15;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--process-runs="))
            runs = arg.mid(15).toInt();
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return runs;
}

} // namespace

int main(int argc, char **argv)
{
    const int processRuns = processRunsFrom(argc, argv);
    // Medians come from repetitions, run in random order across the benchmarks so that a
    // figure and its floor see the same drift of the machine; the command line may say
    // otherwise.
    std::vector<char *> args(argv, argv + argc);
    const auto given = [&](const char *flag) {
        return std::any_of(args.begin(), args.end(), [&](const char *a) { return QByteArray(a).startsWith(flag); });
    };
    char repetitions[] = "--benchmark_repetitions=5";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char aggregatesOnly[] = "--benchmark_display_aggregates_only=true";
    if (!given("--benchmark_repetitions"))
        args.push_back(repetitions);
    if (!given("--benchmark_enable_random_interleaving"))
        args.push_back(interleaving);
    if (!given("--benchmark_display_aggregates_only"))
        args.push_back(aggregatesOnly);
    int benchArgc = int(args.size());
    benchmark::Initialize(&benchArgc, args.data());
    if (benchmark::ReportUnrecognizedArguments(benchArgc, args.data()))
        return 2;

    QApplication app(argc, argv);
    Context &c = context();
    c.worldMap = loadWorldMap();
    c.fixtures = std::make_unique<BenchFixtures>(c.worldMap);
    {
        // The format the window paints into: what the panes' pictures are drawn onto.
        LoadedWindow probe(c.fixtures->pointsSpawn(1));
        probe.form->repaint();
        if (auto *device = dynamic_cast<QImage *>(probe.form->backingStore()->paintDevice()))
            c.screenFormat = device->format();
    }

    using benchmark::kMicrosecond;
    using benchmark::kMillisecond;
    benchmark::RegisterBenchmark("floor/decode-map", decodeWorldMap)->UseManualTime()->Unit(kMillisecond);
    benchmark::RegisterBenchmark("info/decode-map-plain", decodeWorldMapPlain)->UseManualTime()->Unit(kMillisecond);
    const std::vector<std::pair<std::string, QString>> startupSpawns{
        {"1-point", c.fixtures->pointsSpawn(1)},
        {"100-points", c.fixtures->pointsSpawn(100)},
        {"1000-points", c.fixtures->pointsSpawn(1000)},
        {"70-outlines", c.fixtures->outlinesSpawn()},
    };
    for (const auto &[name, graph] : startupSpawns)
        benchmark::RegisterBenchmark(("startup/" + name).c_str(), startUp, graph)->UseManualTime()->Unit(kMillisecond);
    for (const auto &[name, graph] : startupSpawns)
        benchmark::RegisterBenchmark(("form-load/" + name).c_str(), formLoad, graph)
            ->UseManualTime()->Unit(kMillisecond)->Iterations(FormLoadRounds);
    for (int size : BenchFixtures::TileSizes) {
        benchmark::RegisterBenchmark(("floor/decode-tile/" + std::to_string(size)).c_str(), decodeTile, size)
            ->Unit(kMillisecond);
        benchmark::RegisterBenchmark(("zoom/" + std::to_string(size)).c_str(), zoom, size)
            ->UseManualTime()->Unit(kMillisecond);
    }
    benchmark::RegisterBenchmark("drag/overview", dragStep, false, 0)->UseManualTime()->Unit(kMicrosecond)->Iterations(DragSteps);
    benchmark::RegisterBenchmark("drag/tile", dragStep, true, 0)->UseManualTime()->Unit(kMicrosecond)->Iterations(DragSteps);
    for (int level = 1; level <= MapLevels; ++level) {
        const std::string name = std::to_string(level);
        benchmark::RegisterBenchmark(("drag/overview-level-" + name).c_str(), dragStep, false, level)
            ->UseManualTime()->Unit(kMicrosecond)->Iterations(DragSteps);
        benchmark::RegisterBenchmark(("floor/scale-map/" + name).c_str(), scaleMapFloor, level)->Unit(kMillisecond);
        benchmark::RegisterBenchmark(("level/first/" + name).c_str(), levelChange, level, true)
            ->UseManualTime()->Unit(kMillisecond)->Iterations(FirstLevelRounds);
        benchmark::RegisterBenchmark(("level/again/" + name).c_str(), levelChange, level, false)
            ->UseManualTime()->Unit(kMillisecond);
    }
    benchmark::RegisterBenchmark("floor/draw-image", drawImage)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("floor/draw-image-150", drawImageScaled)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("paint/overview", paintPane, false, 1.0)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("paint/tile", paintPane, true, 1.0)->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("paint/overview-150", paintPane, false, 1.5)->Unit(kMicrosecond);
    for (int records : BenchFixtures::RecordCounts)
        benchmark::RegisterBenchmark(("edges/" + std::to_string(records)).c_str(), zoomEdges, records)
            ->UseManualTime()->Unit(kMillisecond);

    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // How often a zoom opens its tile and whether a drag keeps the pane's picture are the
    // tests' (tst_tilefiles, tst_panning); the formats are only shown.
    std::printf("\nPixel formats:\n");
    // Opaque 32-bit pictures go onto either 32-bit screen format as a straight copy.
    std::printf("  formats (QImage::Format): screen %d, map picture %d, tile picture %d\n", int(c.screenFormat),
                int(c.worldMap.format()), int(QImage(c.fixtures->tilePath(512)).format()));

    std::printf("\nWhole process, %d runs of each, in turn:\n", processRuns);
    const ProcessFigures process = raceProcesses(processRuns);
    if (!process.failure.isEmpty())
        std::printf("  failed: %s\n", qPrintable(process.failure));

    std::printf("\nFigures (medians; ratio = figure / floor, both measured in this run):\n\n");
    Table table;
    const auto median = [&](const std::string &name) { return reporter.median(name); };
    const auto ratioRow = [&](const QString &figure, const std::string &name, const QString &floorName,
                              const std::string &floor, std::optional<double> target) {
        const auto value = median(name);
        const auto floorValue = median(floor);
        if (!value || !floorValue) {
            table.row(figure, QStringLiteral("not run"), floorName, QString(), QString(), QString(), std::nullopt);
            return;
        }
        const double r = *value / *floorValue;
        table.row(figure, formatSeconds(*value), floorName, formatSeconds(*floorValue), ratioText(r),
                  target ? QStringLiteral("<= %1x").arg(*target, 0, 'f', 2) : QStringLiteral("(no target)"),
                  target ? std::optional<bool>(r <= *target) : std::nullopt);
    };
    for (const auto &[name, graph] : startupSpawns)
        ratioRow(QStringLiteral("start-up, %1").arg(QString::fromStdString(name)), "startup/" + name,
                 QStringLiteral("decode map"), "floor/decode-map", 1.10);
    for (const auto &[name, graph] : startupSpawns)
        ratioRow(QStringLiteral("(Form_Load alone, %1)").arg(QString::fromStdString(name)), "form-load/" + name,
                 QStringLiteral("decode map"), "floor/decode-map", std::nullopt);
    ratioRow(QStringLiteral("(decode map the plain way)"), "info/decode-map-plain", QStringLiteral("decode map"),
             "floor/decode-map", std::nullopt);
    for (int size : BenchFixtures::TileSizes)
        ratioRow(QStringLiteral("zoom %1, 1000 points").arg(size), "zoom/" + std::to_string(size),
                 QStringLiteral("decode tile %1").arg(size), "floor/decode-tile/" + std::to_string(size), 1.15);
    for (const char *pane : {"overview", "tile"}) {
        const auto value = median(std::string("drag/") + pane);
        if (value)
            table.row(QStringLiteral("drag step, %1").arg(QLatin1String(pane)), formatSeconds(*value),
                      QStringLiteral("none"), QString(), QString(), QStringLiteral("<= 20 us"), *value <= 20e-6);
    }
    ratioRow(QStringLiteral("paint 751x497, overview"), "paint/overview", QStringLiteral("draw 751x497 image"),
             "floor/draw-image", 1.2);
    ratioRow(QStringLiteral("paint 751x497, tile"), "paint/tile", QStringLiteral("draw 751x497 image"),
             "floor/draw-image", 1.2);
    ratioRow(QStringLiteral("paint 751x497 at 150%, overview"), "paint/overview-150",
             QStringLiteral("draw it scaled to 150%"), "floor/draw-image-150", 1.5);
    const std::vector<ZoomLevel> mapLevels = zoomLevels(c.worldMap.size());
    for (int level = 1; level <= MapLevels; ++level) {
        const std::string name = std::to_string(level);
        const QString levelName = mapLevels.at(size_t(level)).name();
        // A level change is one frame: no slower than making and drawing that scaled picture.
        ratioRow(QStringLiteral("level change to %1, first").arg(levelName), "level/first/" + name,
                 QStringLiteral("scale map to it, draw"), "floor/scale-map/" + name, 2.0);
        ratioRow(QStringLiteral("level change to %1, again").arg(levelName), "level/again/" + name,
                 QStringLiteral("scale map to it, draw"), "floor/scale-map/" + name, 1.0);
        ratioRow(QStringLiteral("drag step at %1").arg(levelName), "drag/overview-level-" + name,
                 QStringLiteral("drag step at 100%"), "drag/overview", 1.2);
    }
    {
        // The 100% pictures as the panes hold them: the map with its spawn, an 8192 tile with
        // a hundred points' markers.
        LoadedWindow window(c.fixtures->pointsSpawn(1000), false);
        const std::vector<PaneShape> &mapShapes = window.form->Picture1->picture().shapes();
        std::vector<PaneShape> markers;
        for (int i = 0; i < 100; ++i)
            for (PaneShape shape : mapShapes) {
                if (!shape.inMarker || shape.centre != mapShapes.front().centre)
                    continue;
                const QPoint by = QPoint(i * 80, i * 80) - shape.centre;
                shape.from += by;
                shape.to += by;
                shape.centre += by;
                markers.push_back(shape);
            }
        QImage tile(8192, 8192, QImage::Format_RGB32);
        tile.fill(QColor(90, 120, 60));
        const std::vector<std::tuple<QString, QImage, std::vector<PaneShape>>> pictures{
            {QStringLiteral("world map"), window.form->Picture1->picture().withoutShapes(c.worldMap.rect()),
             window.form->Picture1->picture().shapes()},
            {QStringLiteral("8192 tile"), tile, markers}};
        for (const auto &[what, picture, shapes] : pictures) {
            const LevelCost cost = levelCost(picture, shapes);
            const double r = double(cost.addedBytes) / double(cost.fullBytes);
            table.row(QStringLiteral("levels' pictures, %1").arg(what),
                      QStringLiteral("%1 MiB").arg(cost.addedBytes / 1048576.0, 0, 'f', 1), QStringLiteral("the 100% picture"),
                      QStringLiteral("%1 MiB").arg(cost.fullBytes / 1048576.0, 0, 'f', 1), ratioText(r),
                      QStringLiteral("<= 0.36x"), r <= 0.36);
            const double t = cost.firstSeconds / cost.scaleSeconds;
            table.row(QStringLiteral("(50% made, %1)").arg(what), formatSeconds(cost.firstSeconds),
                      QStringLiteral("scaling it alone"), formatSeconds(cost.scaleSeconds), ratioText(t), QString(), std::nullopt);
        }
    }
    const double edges1k = double(BenchFixtures::RecordCounts[0]) * BenchFixtures::EdgesPerRecord;
    const auto base = median("edges/" + std::to_string(BenchFixtures::RecordCounts[0]));
    for (int records : BenchFixtures::RecordCounts) {
        const auto value = median("edges/" + std::to_string(records));
        if (!value || !base)
            continue;
        const double edges = double(records) * BenchFixtures::EdgesPerRecord;
        const double perEdge = *value / edges;
        const double basePerEdge = *base / edges1k;
        const double rate = edges / *value;
        table.row(QStringLiteral("zoom per edge, %1 records (%2 M edges/s)").arg(records).arg(rate / 1e6, 0, 'f', 2),
                  formatSeconds(perEdge), QStringLiteral("per edge at 1000"), formatSeconds(basePerEdge),
                  ratioText(perEdge / basePerEdge), QStringLiteral("<= 1.5x, >= 2 M/s"),
                  perEdge / basePerEdge <= 1.5 && rate >= 2e6);
    }
    if (process.runs > 0) {
        const double e = process.viewerSeconds / process.emptySeconds;
        table.row(QStringLiteral("process to first frame, 1000 points"), formatSeconds(process.viewerSeconds),
                  QStringLiteral("empty window program"), formatSeconds(process.emptySeconds), ratioText(e),
                  QStringLiteral("<= 1.05x"), e <= 1.05);
        const double t = process.viewerSeconds / process.plainSeconds;
        table.row(QStringLiteral("(process to first frame, 1000 points)"), formatSeconds(process.viewerSeconds),
                  QStringLiteral("plain map program"), formatSeconds(process.plainSeconds), ratioText(t),
                  QStringLiteral("<= 1.00x"), t <= 1.0);
        const double m = process.viewerKiB / process.plainKiB;
        table.row(QStringLiteral("process peak memory"), QStringLiteral("%1 MiB").arg(process.viewerKiB / 1024, 0, 'f', 1),
                  QStringLiteral("plain map program"), QStringLiteral("%1 MiB").arg(process.plainKiB / 1024, 0, 'f', 1),
                  ratioText(m), QStringLiteral("<= 1.10x"), m <= 1.10);
        table.row(QStringLiteral("(empty window program's peak memory)"), QStringLiteral("%1 MiB").arg(process.emptyKiB / 1024, 0, 'f', 1),
                  QString(), QString(), QString(), QString(), std::nullopt);
    }
    table.print();
    std::fflush(stdout);
    benchmark::Shutdown();
    return process.failure.isEmpty() ? 0 : 1;
}
