// The per-tile video path of the classroom at 640×480 with four tiles: a
// lent I420 frame → the observer's RGB picture → the UI thread → every tile
// (three of them ignore it) → the picture fitted to its tile, ready to draw.
// One item is one frame of one user reaching its tile.

#include <agorapacketobserver.h>
#include <videorender.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct Frame
{
    int w = 640, h = 480;
    std::vector<uint8_t> y, u, v;
    Frame()
        : y(std::size_t(w) * h)
        , u(std::size_t(w / 2) * (h / 2))
        , v(u.size())
    {
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = uint8_t(i * 7);
        for (std::size_t i = 0; i < u.size(); ++i) {
            u[i] = uint8_t(i * 3);
            v[i] = uint8_t(255 - i);
        }
    }
};

void fourTiles(benchmark::State &state)
{
    const int tileWidth = int(state.range(0));
    Frame f;
    agora::media::IVideoFrameObserver::VideoFrame frame;
    frame.width = f.w;
    frame.height = f.h;
    frame.yStride = f.w;
    frame.uStride = frame.vStride = f.w / 2;
    frame.yBuffer = f.y.data();
    frame.uBuffer = f.u.data();
    frame.vBuffer = f.v.data();

    KeRoom::AgoraPacketObserver observer;
    std::vector<std::unique_ptr<VideoRender>> tiles;
    for (uint uid = 1001; uid <= 1004; ++uid) {
        tiles.push_back(std::make_unique<VideoRender>(nullptr, nullptr));
        tiles.back()->setSize(QSizeF(tileWidth, tileWidth * 3 / 4));
        tiles.back()->setImageId(QString::number(uid));
        QObject::connect(&observer, &KeRoom::AgoraPacketObserver::renderVideoFrameImage, tiles.back().get(),
            &VideoRender::onRenderVideoFrameImage);
    }
    for (auto _ : state) {
        for (uint uid = 1001; uid <= 1004; ++uid)
            observer.onRenderVideoFrame(uid, frame);
        QCoreApplication::sendPostedEvents();
    }
    for (const auto &tile : tiles)
        if (tile->frameCount() != int(state.iterations()))
            state.SkipWithError("a tile missed frames");
    state.SetItemsProcessed(state.iterations() * 4);
    // Seconds per frame per tile (shown with its unit prefix, e.g. 900u = 0.9 ms).
    state.counters["per_frame_per_tile"]
        = benchmark::Counter(4, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(fourTiles)->Arg(180)->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
