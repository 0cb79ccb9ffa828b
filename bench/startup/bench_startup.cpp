// Process start to first frame: kelostudent against the sandbox, and a bare
// window of the same size (also set up like the client: shared OpenGL
// contexts and the client's render loop). Prints the ratios of the medians at
// the end.
#include "firstframe.h"

#include <benchsandbox.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

QTemporaryDir *g_dir = nullptr;
QString g_script;
std::vector<double> g_client, g_bare, g_bareLike;

double timeToFirstFrame(const QString &program, const QStringList &arguments = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KE_AUTOMATION"), g_script);
    env.insert(QStringLiteral("KE_PING_STANDIN"), TestEnv::sourceDir() + QStringLiteral("/sandbox/lan"));
    return FirstFrame::measure(program, arguments, env);
}

const QString clientProgram()
{
    return g_dir->filePath(QStringLiteral("kelostudent"));
}
const QString bareProgram()
{
    return QStringLiteral(KE_BENCH_DIR "/bare_window");
}

// Each iteration starts the three programs, one after the other, so that a
// busy moment of the machine weighs on all alike. The reported time is the
// one of the program the benchmark names; the ratios at the end take every
// iteration.
enum class Timed { Client, Bare, BareLike };

void run(benchmark::State &state, Timed timed)
{
    for (auto _ : state) {
        const double client = timeToFirstFrame(clientProgram());
        const double bare = timeToFirstFrame(bareProgram());
        const double bareLike = timeToFirstFrame(bareProgram(), { QStringLiteral("--like-client") });
        if (client < 0 || bare < 0 || bareLike < 0) {
            state.SkipWithError("no first frame");
            return;
        }
        g_client.push_back(client);
        g_bare.push_back(bare);
        g_bareLike.push_back(bareLike);
        state.SetIterationTime(timed == Timed::Client ? client : timed == Timed::Bare ? bare : bareLike);
    }
}

void BM_BareWindowFirstFrame(benchmark::State &state)
{
    run(state, Timed::Bare);
}
void BM_BareWindowLikeClientFirstFrame(benchmark::State &state)
{
    run(state, Timed::BareLike);
}
void BM_ClientFirstFrame(benchmark::State &state)
{
    run(state, Timed::Client);
}

BENCHMARK(BM_BareWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareWindowLikeClientFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ClientFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

using FirstFrame::median;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    SandboxServer sandbox;
    if (!startBenchSandbox(sandbox, dir.path()))
        return 1;
    QFile::copy(TestEnv::binDir() + QStringLiteral("/kelostudent"), dir.filePath(QStringLiteral("kelostudent")));
    g_script = FirstFrame::writeScript(dir.filePath(QStringLiteral("firstframe.qml")));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double client = median(g_client), bare = median(g_bare), like = median(g_bareLike);
    std::printf("median first frame: kelostudent %.1f ms, bare window %.1f ms, ratio %.2f\n", client * 1000,
        bare * 1000, bare > 0 ? client / bare : 0.0);
    std::printf("bare window set up like the client %.1f ms: kelostudent is %.2f times that\n", like * 1000,
        like > 0 ? client / like : 0.0);
    return 0;
}
