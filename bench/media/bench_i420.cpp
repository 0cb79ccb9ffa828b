// I420 to 24-bit RGB per frame: our conversion (into a new image) beside
// libyuv called directly into a buffer it reuses.

#include <kei420frame.h>

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <vector>

namespace {

// One repeatable frame: a full-size luma plane and two chroma planes of width/2 by height/2, so
// 640x480 holds 307200 luma bytes and 76800 bytes in each chroma plane.
struct Frame
{
    int w, h;
    std::vector<uint8_t> y, u, v;
    Frame(int width, int height)
        : w(width)
        , h(height)
        , y(std::size_t(width) * height)
        , u(std::size_t(width / 2) * (height / 2))
        , v(u.size())
    {
        // The byte casts wrap modulo 256, giving varied but identical pixels on every run.
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = uint8_t(i * 7);
        for (std::size_t i = 0; i < u.size(); ++i) {
            u[i] = uint8_t(i * 3);
            v[i] = uint8_t(255 - i);
        }
    }
};

void ours(benchmark::State &state)
{
    const Frame f(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        // A new image is produced each iteration, so its allocation is part of the measured cost.
        QImage image = KeI420Frame::toImage(f.y.data(), f.w, f.u.data(), f.w / 2, f.v.data(), f.w / 2, f.w, f.h);
        benchmark::DoNotOptimize(image.constBits());
    }
    // One item per frame, so the rate reads as frames per second.
    state.SetItemsProcessed(state.iterations());
}

void libyuvDirect(benchmark::State &state)
{
    const Frame f(int(state.range(0)), int(state.range(1)));
    // Allocated once at three bytes per pixel and reused by every iteration.
    std::vector<uint8_t> rgb(std::size_t(f.w) * f.h * 3);
    for (auto _ : state) {
        // Chroma strides are half the width; the output stride is three bytes per pixel.
        libyuv::J420ToRAW(f.y.data(), f.w, f.u.data(), f.w / 2, f.v.data(), f.w / 2, rgb.data(), f.w * 3, f.w, f.h);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(ours)->Args({ 640, 480 })->Args({ 1280, 720 })->Unit(benchmark::kMicrosecond);
BENCHMARK(libyuvDirect)->Args({ 640, 480 })->Args({ 1280, 720 })->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
