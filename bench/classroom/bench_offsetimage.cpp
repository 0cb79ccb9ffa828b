// Scrolling a long picture on the full-screen board: the 60 000-pixel-high
// courseware picture of the sandbox is fetched once (decoded, scaled to the
// middle board's width and cached), then each scroll step cuts the window
// at a new offset. The picture is scaled to the full-screen board once per
// picture and board size; a step only copies one board of rows. The goal
// for a step is one frame at 60 Hz (16.7 ms): board 0 is the middle board,
// 1 the full-screen board scrolled by a third of its height, 2 the full-screen
// board jumping seven heights a step. Boards of a 1920 x 1080
// screen. Memory: the pictures held, and the process's resident peak.
// Run: build/bench/bench_offsetimage
#include <getoffsetimage.h>
#include <keroomlayout.h>

#include <classroommediaservice.h>
#include <sandboxserver.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

double residentMiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

struct Fixture
{
    QTemporaryDir documents;
    SandboxServer sandbox;
    std::unique_ptr<GetOffsetImage> viewport;
    double fetchMs = 0;
    double firstFullStepMs = 0;
};

Fixture &fixture()
{
    static Fixture *f = [] {
        auto *fx = new Fixture;
        fx->sandbox.setLogSink([](const std::string &) {});
        fx->sandbox.start(0);
        const KeRoomLayout layout = KeRoomLayout::compute(1920, 1080, false);
        const GetOffsetImage::Boards boards { layout.middleHeight * 0.82, layout.middleWidth * 0.82,
            layout.fullWidth * 0.89, layout.fullHeight * 0.89 };
        fx->viewport = std::make_unique<GetOffsetImage>(fx->documents.path(), QStringLiteral("299915"), boards);
        QElapsedTimer clock;
        clock.start();
        fx->viewport->getOffSetImage(QString::fromStdString(fx->sandbox.baseUrl()) + "/demo/long/60000.png", 0);
        fx->fetchMs = clock.nsecsElapsed() / 1e6;
        fx->viewport->setBoardHeight(boards.fullHeight);
        clock.restart();
        fx->viewport->getOffSetImage(0.5);
        fx->firstFullStepMs = clock.nsecsElapsed() / 1e6;
        return fx;
    }();
    return *f;
}

void scrollStep(benchmark::State &state)
{
    Fixture &f = fixture();
    GetOffsetImage &viewport = *f.viewport;
    // 0: middle board, 1: full screen, 2: full screen jumping far (every
    // step needs bands not scaled yet).
    viewport.setBoardHeight(state.range(0) ? 1e9 : 0);
    const double pages = viewport.longImage().height() / 400.0;
    const double step = state.range(0) == 2 ? 7.3 : 0.37;
    double offset = 0;
    for (auto _ : state) {
        offset += step;
        if (offset > pages)
            offset = 0;
        viewport.getOffSetImage(offset);
        benchmark::DoNotOptimize(viewport.windowImage().constBits());
    }
    const QImage longImage = viewport.longImage();
    state.counters["longImageMiB"] = longImage.sizeInBytes() / 1048576.0;
    state.counters["longImageH"] = longImage.height();
    state.counters["windowW"] = viewport.windowImage().width();
    state.counters["windowH"] = viewport.windowImage().height();
    state.counters["fetchMs"] = f.fetchMs;
    state.counters["firstFullStepMs"] = f.firstFullStepMs;
    state.counters["rssMiB"] = residentMiB("VmRSS:");
    state.counters["peakMiB"] = residentMiB("VmHWM:");
}

} // namespace

BENCHMARK(scrollStep)->ArgName("board")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
