// From the press on "进入教室" in the client to the teacher's first picture on
// the classroom's screen, with the real programs (kelo-sandbox with its live
// teacher, kelostudent, the classroom program): the whole walk of
// tst_liveentry, once per iteration. Prints the median and the worst at the
// end; the goal is under 2 s.
#include <liveentrywalk.h>
#include <testenv.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

LiveEntryWalk *g_walk = nullptr;
std::vector<double> g_ms;

void BM_ClickToTeachersFirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        const LiveEntryWalk::Result r = g_walk->run();
        if (!r.error.isEmpty() || r.clickAt <= 0 || r.firstFrameAt <= r.clickAt) {
            state.SkipWithError(r.error.isEmpty() ? "no first frame" : r.error.toUtf8().constData());
            return;
        }
        g_ms.push_back(double(r.msToFirstFrame()));
        state.SetIterationTime(double(r.msToFirstFrame()) / 1000.0);
    }
}

BENCHMARK(BM_ClickToTeachersFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestEnv env;
    LiveEntryWalk walk(env);
    QString why;
    if (!walk.start(&why)) {
        std::fprintf(stderr, "bench_liveentry: %s\n", qPrintable(why));
        return 1;
    }
    g_walk = &walk;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_ms.empty())
        return 1;
    std::printf("runs (ms):");
    for (double ms : g_ms)
        std::printf(" %.0f", ms);
    std::printf("\n");
    std::vector<double> sorted = g_ms;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::printf(
        "click on 进入教室 to the teacher's first picture: %zu runs, median %.0f ms, worst %.0f ms (goal < 2000 ms)\n",
        n, median, sorted.back());
    return 0;
}
