// Process start to the first frame of the file list: docpeek started with the
// client's argument against the sandbox, and the bare window of
// bench/startup (plain, and set up like the programs: shared OpenGL contexts
// and their render loop). Prints the ratios of the medians at the end.
#include <benchsandbox.h>
#include <firstframe.h>
#include <sandboxserver.h>
#include <testenv.h>

#include <kedeployment.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

QTemporaryDir *g_dir = nullptr;
QString g_docpeekScript, g_bareScript;
std::vector<double> g_docpeek, g_bare, g_bareLike;

double timeToFirstFrame(const QString &program, const QString &script, const QStringList &arguments = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KE_AUTOMATION"), script);
    env.insert(QStringLiteral("HOME"), g_dir->path());
    return FirstFrame::measure(program, arguments, env);
}

QString docpeekProgram()
{
    return g_dir->filePath(QStringLiteral("docpeek"));
}
QString bareProgram()
{
    return QStringLiteral(KE_BENCH_DIR "/bare_window");
}
QStringList docpeekArguments()
{
    return { QStringLiteral("appurl://?roomId=room-880001&envType=&appId=%1&appKey=%2&token=sts-10086-sandbox")
                 .arg(QLatin1String(KeDeployment::kLiveRoomAppId), QLatin1String(KeDeployment::kLiveRoomAppKey)) };
}

enum class Timed { Docpeek, Bare, BareLike };

// Each iteration starts the three programs one after the other, so that a
// busy moment of the machine weighs on all alike.
void run(benchmark::State &state, Timed timed)
{
    for (auto _ : state) {
        const double docpeek = timeToFirstFrame(docpeekProgram(), g_docpeekScript, docpeekArguments());
        const double bare = timeToFirstFrame(bareProgram(), g_bareScript);
        const double bareLike = timeToFirstFrame(bareProgram(), g_bareScript, { QStringLiteral("--like-client") });
        if (docpeek < 0 || bare < 0 || bareLike < 0) {
            state.SkipWithError("no first frame");
            return;
        }
        g_docpeek.push_back(docpeek);
        g_bare.push_back(bare);
        g_bareLike.push_back(bareLike);
        state.SetIterationTime(timed == Timed::Docpeek ? docpeek : timed == Timed::Bare ? bare : bareLike);
    }
}

void BM_BareWindowFirstFrame(benchmark::State &state)
{
    run(state, Timed::Bare);
}
void BM_BareWindowLikeProgramsFirstFrame(benchmark::State &state)
{
    run(state, Timed::BareLike);
}
void BM_DocpeekFileListFirstFrame(benchmark::State &state)
{
    run(state, Timed::Docpeek);
}

BENCHMARK(BM_BareWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareWindowLikeProgramsFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DocpeekFileListFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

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
    QFile::copy(TestEnv::binDir() + QStringLiteral("/docpeek"), docpeekProgram());
    // docpeek: the first frame that shows rows of the list.
    g_docpeekScript = FirstFrame::writeScript(
        dir.filePath(QStringLiteral("filelist.qml")), QStringLiteral("automationRoot.rowCount > 0"));
    g_bareScript = FirstFrame::writeScript(dir.filePath(QStringLiteral("firstframe.qml")));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double docpeek = median(g_docpeek), bare = median(g_bare), like = median(g_bareLike);
    std::printf("median first frame: docpeek file list %.1f ms, bare window %.1f ms, ratio %.2f\n", docpeek * 1000,
        bare * 1000, bare > 0 ? docpeek / bare : 0.0);
    std::printf("bare window set up like the programs %.1f ms: docpeek is %.2f times that\n", like * 1000,
        like > 0 ? docpeek / like : 0.0);
    return 0;
}
