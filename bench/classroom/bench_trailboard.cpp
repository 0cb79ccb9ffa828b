// Drawing a page from its stored commands: a page switch replays every
// stroke of the page into the board's picture, so its cost grows with the
// page. A page of n strokes (as the tool bar and the eraser make them) is
// handed to drawPage on a board of the middle size of a 1920 x 1080 screen,
// and drawn when the picture is next looked at (as the next frame does).
// Run: build/bench/bench_trailboard
#include <keboardformat.h>
#include <messagemodel.h>
#include <studentdata.h>
#include <temporaryparameter.h>
#include <trailboard.h>

#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace {

constexpr double kBoardWidth = 1259.52;
constexpr double kBoardHeight = 708.48;

// Strokes of one chunk each (38 points), every tenth an eraser.
MessageModel pageOf(int strokes)
{
    MessageModel page;
    const double widths[] = { 0.000977, 0.003906, 0.007812 };
    for (int i = 0; i < strokes; ++i) {
        QList<QPointF> points;
        const double x0 = (i % 97) / 100.0;
        const double y0 = (i * 37 % 89) / 100.0;
        for (int k = 0; k < 38; ++k)
            points << QPointF(x0 + k * 0.002, y0 + (k % 5) * 0.001);
        const bool eraser = i % 10 == 9;
        page.messages << Msg { KeBoardFormat::trail(points, eraser ? 0.02 : widths[i % 3], 0x3366cc, eraser),
            QStringLiteral("7001") };
    }
    return page;
}

void replayPage(benchmark::State &state)
{
    StudentData data;
    TemporaryParameter room;
    data.m_midHeight = kBoardHeight;
    TrailBoard board(&data, &room);
    board.setSize(QSizeF(kBoardWidth, kBoardHeight));
    const MessageModel page = pageOf(int(state.range(0)));
    for (auto _ : state) {
        board.drawPage(page);
        benchmark::DoNotOptimize(board.picture());
    }
    state.counters["strokes"] = double(state.range(0));
}

} // namespace

BENCHMARK(replayPage)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
