// Seeking in a recorded lesson of 50 000 commands: the board at a moment is
// the nearest snapshot kept on the time line plus at most 256 commands,
// against a replay from the start; with and without painting the page that
// the moment shows. Also the one-time cost of reading the lesson.
// Run: build/bench/bench_playerseek
#include <kelessontimeline.h>
#include <keplayerboard.h>

#include <keboardformat.h>
#include <keboardmodel.h>

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <random>

namespace {

constexpr int kCommands = 50000;
constexpr qint64 kStepMs = 137; // a command every 137 ms: a lesson of about two hours

// Strokes of 12 points from two users, with page turns, inserts, undos and
// clears among them, as a long lesson holds them.
QStringList lesson(int n)
{
    QStringList lines { QStringLiteral("version:3.10.19") };
    const qint64 origin = 1765530000000;
    for (int i = 0; i < n; ++i) {
        QString body;
        if (i % 151 == 150)
            body = QStringLiteral(R"({"command":"insert","content":{"page":"0"},"domain":"page"})");
        else if (i % 89 == 88)
            body = QStringLiteral(R"({"command":"goto","content":{"page":"%1"},"domain":"page"})").arg(i % 5);
        else if (i % 41 == 40)
            body = QStringLiteral(R"({"command":"undo","content":{},"domain":"draw"})");
        else if (i % 613 == 612)
            body = QStringLiteral(R"({"command":"clear","content":{},"domain":"draw"})");
        else {
            QList<QPointF> points;
            for (int k = 0; k < 12; ++k)
                points << QPointF((i % 100) / 100.0 + k * 0.002, (k * 7 % 100) / 100.0);
            body = KeBoardFormat::trail(points, 0.003906, 0x112233, false);
        }
        lines
            << QStringLiteral("{%1:%2}#%3").arg(i % 7 == 3 ? "10086" : "900000506").arg(origin + i * kStepMs).arg(body);
    }
    return lines;
}

const QStringList &theLesson()
{
    static const QStringList lines = lesson(kCommands);
    return lines;
}

const KeLessonTimeline &theTimeline()
{
    static KeLessonTimeline *timeline = [] {
        auto *t = new KeLessonTimeline;
        t->load(theLesson());
        return t;
    }();
    return *timeline;
}

// Moments spread over the whole lesson, the same for every run.
std::vector<qint64> moments()
{
    std::mt19937 random(7);
    std::uniform_int_distribution<qint64> any(0, kCommands * kStepMs);
    std::vector<qint64> out(64);
    for (qint64 &m : out)
        m = any(random);
    return out;
}

void BM_ReadLesson(benchmark::State &state)
{
    for (auto _ : state) {
        KeLessonTimeline t;
        t.load(theLesson());
        benchmark::DoNotOptimize(t.events().size());
    }
}
BENCHMARK(BM_ReadLesson)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SeekWithSnapshots(benchmark::State &state)
{
    const KeLessonTimeline &t = theTimeline();
    const auto at = moments();
    KeBoardModel board;
    size_t i = 0;
    for (auto _ : state) {
        t.boardAt(at[i++ % at.size()], &board);
        benchmark::DoNotOptimize(board.currentPage().messages.size());
    }
}
BENCHMARK(BM_SeekWithSnapshots)->Unit(benchmark::kMillisecond);

void BM_SeekAndPaint(benchmark::State &state)
{
    const KeLessonTimeline &t = theTimeline();
    const auto at = moments();
    KeBoardModel board;
    size_t i = 0;
    for (auto _ : state) {
        t.boardAt(at[i++ % at.size()], &board);
        const QImage picture = KePlayerBoard::render(board.currentPage(), QSize(1280, 720));
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_SeekAndPaint)->Unit(benchmark::kMillisecond);

// What each seek would cost without the snapshots: every command from the start.
void BM_SeekByReplayFromStart(benchmark::State &state)
{
    const KeLessonTimeline &t = theTimeline();
    const auto at = moments();
    KeBoardModel board;
    size_t i = 0;
    for (auto _ : state) {
        board.reset();
        t.apply(&board, 0, t.countAt(at[i++ % at.size()]));
        benchmark::DoNotOptimize(board.currentPage().messages.size());
    }
}
BENCHMARK(BM_SeekByReplayFromStart)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
