// From the press on "进入教室" in the client to the teacher's first picture on
// the classroom's screen, with the real programs (kelo-sandbox with its live
// teacher, kelostudent, the classroom program): the whole walk of
// tst_liveentry, once per iteration, for the small class entered from its
// class page and for today's lesson entered from the schedule. Prints the
// median and the worst of each at the end; the goal is under 2 s.
#include <liveentrywalk.h>
#include <testenv.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Per way in: the small class under way (class page) and today's lesson
// under way in the schedule (its appurl argument, the room asked for by the
// classroom itself).
std::vector<double> g_ms[2];
const char *const kWayName[2] = { "small class (class page)", "schedule (appurl)" };

void BM_ClickToTeachersFirstFrame(benchmark::State &state)
{
    const int way = int(state.range(0));
    for (auto _ : state) {
        // A fresh sandbox per walk: a lesson the teacher has ended stays ended.
        TestEnv env;
        LiveEntryWalk walk(env);
        QString why;
        if (!walk.start(&why)) {
            state.SkipWithError(why.toUtf8().constData());
            return;
        }
        const LiveEntryWalk::Result r
            = walk.run(way == 0 ? LiveEntryWalk::Lesson::SmallClass : LiveEntryWalk::Lesson::Schedule);
        if (!r.error.isEmpty() || r.clickAt <= 0 || r.firstFrameAt <= r.clickAt) {
            state.SkipWithError(r.error.isEmpty() ? "no first frame" : r.error.toUtf8().constData());
            return;
        }
        g_ms[way].push_back(double(r.msToFirstFrame()));
        state.SetIterationTime(double(r.msToFirstFrame()) / 1000.0);
    }
}

BENCHMARK(BM_ClickToTeachersFirstFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    bool any = false;
    for (int way = 0; way < 2; ++way) {
        if (g_ms[way].empty())
            continue;
        any = true;
        std::printf("%s, runs (ms):", kWayName[way]);
        for (double ms : g_ms[way])
            std::printf(" %.0f", ms);
        std::printf("\n");
        std::vector<double> sorted = g_ms[way];
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        std::printf("%s: click on 进入教室 to the teacher's first picture: %zu runs, median %.0f ms, worst %.0f ms "
                    "(goal < 2000 ms)\n",
            kWayName[way], n, median, sorted.back());
    }
    return any ? 0 : 1;
}
