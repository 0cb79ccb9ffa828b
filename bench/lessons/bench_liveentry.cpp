// From the press on "进入教室" in the client to the teacher's first picture on
// the classroom's screen, with the real programs (kelo-sandbox with its live
// teacher, kelostudent, the classroom program): the whole walk of
// tst_liveentry, once per iteration, for the small class entered from its
// class page and for today's lesson entered from the schedule, each on a
// desktop without a sound server and on one with a private PulseAudio daemon
// (speakers only: a null sink whose monitor is recorded; there, the
// teacher's voice at the sink counts too). Prints the median and the worst
// of each at the end; the goal is under 2 s for the picture, and under 1.5 s
// for picture and voice with the sound server.
#include <liveentrywalk.h>
#include <pulsedaemon.h>
#include <testenv.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Per way in (the small class under way from its class page, today's lesson
// under way in the schedule by its appurl argument) and per desktop (no
// sound server, the daemon): click to the first picture, and with the
// daemon click to picture and voice both.
std::vector<double> g_picture[2][2], g_both[2][2];
const char *const kWayName[2] = { "small class (class page)", "schedule (appurl)" };
const char *const kDesktop[2] = { "no sound server", "PulseAudio daemon" };

void BM_ClickToTeachersFirstFrame(benchmark::State &state)
{
    const int way = int(state.range(0));
    const bool soundServer = state.range(1) != 0;
    for (auto _ : state) {
        PulseDaemon daemon;
        if (soundServer) {
            QString why;
            if (!PulseDaemon::installed() || !daemon.start(&why, false)) {
                state.SkipWithError(("no sound server: " + why).toUtf8().constData());
                return;
            }
        }
        daemon.exportServer(soundServer ? daemon.server() : daemon.noServer());
        // A fresh sandbox per walk: a lesson the teacher has ended stays ended.
        TestEnv env;
        LiveEntryWalk walk(env);
        QString why;
        if (!walk.start(&why) || (soundServer && !daemon.startRecording())) {
            state.SkipWithError(why.toUtf8().constData());
            return;
        }
        const LiveEntryWalk::Result r
            = walk.run(way == 0 ? LiveEntryWalk::Lesson::SmallClass : LiveEntryWalk::Lesson::Schedule);
        if (!r.error.isEmpty() || r.clickAt <= 0 || r.firstFrameAt <= r.clickAt) {
            state.SkipWithError(r.error.isEmpty() ? "no first frame" : r.error.toUtf8().constData());
            return;
        }
        const double picture = double(r.msToFirstFrame());
        g_picture[way][soundServer].push_back(picture);
        double both = picture;
        if (soundServer) {
            if (daemon.firstSoundAt() <= r.clickAt) {
                state.SkipWithError("the teacher's voice never reached the sink");
                return;
            }
            both = std::max(picture, double(daemon.firstSoundAt() - r.clickAt));
            g_both[way][soundServer].push_back(both);
        }
        state.SetIterationTime(both / 1000.0);
    }
}

BENCHMARK(BM_ClickToTeachersFirstFrame)
    ->Args({ 0, 0 })
    ->Args({ 1, 0 })
    ->Args({ 0, 1 })
    ->Args({ 1, 1 })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

void report(const char *what, const std::vector<double> &ms, const char *goal)
{
    if (ms.empty())
        return;
    std::printf("%s, runs (ms):", what);
    for (double v : ms)
        std::printf(" %.0f", v);
    std::printf("\n");
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::printf("%s: %zu runs, median %.0f ms, worst %.0f ms (goal < %s)\n", what, n, median, sorted.back(), goal);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    bool any = false;
    for (int way = 0; way < 2; ++way) {
        for (int server = 0; server < 2; ++server) {
            any = any || !g_picture[way][server].empty();
            const QByteArray name = QByteArray(kWayName[way]) + ", " + kDesktop[server];
            report((name + ": click on 进入教室 to the teacher's first picture").constData(), g_picture[way][server],
                "2000 ms");
            report((name + ": click on 进入教室 to the teacher's picture and voice at the sink").constData(),
                g_both[way][server], "1500 ms");
        }
    }
    return any ? 0 : 1;
}
