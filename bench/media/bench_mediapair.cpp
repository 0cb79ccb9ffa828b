// Two engines through the sandbox's relay on loopback:
//  - glassToGlass: a frame pushed into one engine's external source until the
//    same frame (its number drawn as 16 black or white blocks) reaches the
//    other engine's observer; median and 90th percentile in milliseconds;
//  - sendReceivePair: one 640x480 15 fps camera sent and received (audio
//    too), the process's processor use over 10 s in percent of one core.

#include <kegstengine.h>
#include <sandboxmediarelay.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// Sixteen bit blocks across a 640-wide frame, each 40 pixels wide.
constexpr int kW = 640, kH = 480, kBits = 16, kBlock = kW / kBits;

// Takes both the engine's events and its rendered frames; joined and frames are atomic, and seen
// is only touched under mutex, which the benchmark also takes before reading it.
struct Peer : agora::rtc::IRtcEngineEventHandler, agora::media::IVideoFrameObserver
{
    KeGstEngine *engine;
    std::atomic<bool> joined { false };
    std::mutex mutex;
    std::map<int, Clock::time_point> seen; // frame number -> first arrival
    std::atomic<int> frames { 0 };

    // Owns the engine it creates; the handler and observer are registered before any join, and the
    // destructor releases the engine.
    explicit Peer(const KeMediaConfig &c)
        : engine(new KeGstEngine(c))
    {
        agora::rtc::RtcEngineContext context;
        context.eventHandler = this;
        engine->initialize(context);
        engine->registerVideoFrameObserver(this);
        engine->enableAudio();
        engine->enableVideo();
    }
    ~Peer() override { engine->release(true); }
    void onJoinChannelSuccess(const char *, agora::rtc::uid_t, int) override { joined = true; }
    bool onCaptureVideoFrame(VideoFrame &) override { return true; }
    // Counts every rendered frame but decodes only 640x480 ones: bit b is read at row 24, the
    // middle of the 48-row bar, at x = b*40+20, and luma above 128 sets it, so frame 5 shows
    // blocks 0 and 2 bright.
    bool onRenderVideoFrame(unsigned, VideoFrame &f) override
    {
        ++frames;
        if (f.width != kW || f.height != kH)
            return true;
        const auto *y = static_cast<const uint8_t *>(f.yBuffer);
        int number = 0;
        for (int b = 0; b < kBits; ++b)
            if (y[std::size_t(24) * f.yStride + b * kBlock + kBlock / 2] > 128)
                number |= 1 << b;
        std::lock_guard<std::mutex> lock(mutex);
        // emplace keeps the first arrival of a number, so a repeated frame does not move its time.
        seen.emplace(number, Clock::now());
        return true;
    }
    bool join(const std::string &channel, unsigned uid)
    {
        const std::string key = SandboxMediaRelay::channelKey(channel, uid);
        engine->joinChannel(key.c_str(), channel.c_str(), "", uid);
        // Waits up to 500 x 10 ms = 5 s for onJoinChannelSuccess.
        for (int i = 0; i < 500 && !joined; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return joined;
    }
};

KeMediaConfig configFor(const SandboxMediaRelay &relay)
{
    KeMediaConfig c;
    c.relayHost = QStringLiteral("127.0.0.1");
    c.relayPort = relay.port();
    c.testDevices = true;
    return c;
}

void drawNumber(std::vector<uint8_t> &bgr, int number)
{
    // Grey background, then the number in the top 48 rows: block b is white when bit b is set and
    // black otherwise, 40 pixels times three bytes per row.
    std::fill(bgr.begin(), bgr.end(), uint8_t(90));
    for (int b = 0; b < kBits; ++b) {
        const uint8_t value = (number >> b) & 1 ? 255 : 0;
        for (int r = 0; r < 48; ++r)
            std::fill_n(bgr.begin() + (std::size_t(r) * kW + b * kBlock) * 3, kBlock * 3, value);
    }
}

void glassToGlass(benchmark::State &state)
{
    SandboxMediaRelay relay;
    relay.start();
    Peer sender(configFor(relay)), receiver(configFor(relay));
    sender.engine->setExternalVideoSource(true);
    if (!sender.join("bench", 1) || !receiver.join("bench", 2)) {
        state.SkipWithError("cannot join");
        return;
    }
    std::vector<uint8_t> bgr(std::size_t(kW) * kH * 3);
    std::vector<double> latencies;
    for (auto _ : state) {
        std::map<int, Clock::time_point> pushed;
        for (int n = 1; n <= 300; ++n) { // 20 s at 15 fps
            drawNumber(bgr, n);
            // The time is taken before the push, so the latency includes the sender's own path;
            // only pushes that return 0 are kept.
            const auto t = Clock::now();
            if (sender.engine->pushExternalFrame(bgr.data(), kW, kH, 0) == 0)
                pushed[n] = t;
            // Spaces pushes 66667 µs apart, 15 fps, counted from this frame's push time.
            std::this_thread::sleep_until(t + std::chrono::microseconds(66667));
        }
        // Gives the last frames half a second to arrive before the results are read.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::lock_guard<std::mutex> lock(receiver.mutex);
        // A pushed frame never seen is left out rather than counted.
        for (const auto &[n, t] : pushed) {
            auto it = receiver.seen.find(n);
            if (it != receiver.seen.end() && n > 30) // the first two seconds warm the encoder up
                latencies.push_back(std::chrono::duration<double, std::milli>(it->second - t).count());
        }
    }
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) {
        state.SkipWithError("no frame arrived");
        return;
    }
    // Indices size/2 and size*9/10 of the sorted list: with 270 latencies, entries 135 and 243.
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p90_ms"] = latencies[latencies.size() * 9 / 10];
    state.counters["frames"] = double(latencies.size());
}

double cpuSeconds()
{
    // RUSAGE_SELF covers every thread of this process, so work on the engines' own threads is
    // counted too.
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void sendReceivePair(benchmark::State &state)
{
    SandboxMediaRelay relay;
    relay.start();
    Peer sender(configFor(relay)), receiver(configFor(relay));
    // Leaves the sender's camera as the only picture in the channel.
    receiver.engine->setParameters(R"({"rtc.video.capture":false})"); // receives only
    if (!sender.join("pair", 1) || !receiver.join("pair", 2)) {
        state.SkipWithError("cannot join");
        return;
    }
    // Two seconds let sending and receiving settle before the window opens.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const int frames0 = receiver.frames;
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        // Wall time is measured rather than taken as 10 s, so an oversleep does not inflate the
        // percentage.
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpu0) / wall;
        state.counters["received_fps"] = (receiver.frames - frames0) / wall;
    }
}

} // namespace

// One iteration each, timed by wall clock, since the benchmark thread mostly sleeps while the
// engines work on their own threads.
BENCHMARK(glassToGlass)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sendReceivePair)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
