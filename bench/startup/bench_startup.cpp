// Process start to first frame: kelostudent against the sandbox, and a bare
// window of the same size (also set up like the client: shared OpenGL
// contexts and the client's render loop). Prints the ratios of the medians at
// the end.
#include <sandboxserver.h>
#include <testenv.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QTemporaryDir *g_dir = nullptr;
QString g_script;
std::vector<double> g_client, g_bare, g_bareLike;

// Seconds from starting the program to the line its first frame prints.
double timeToFirstFrame(const QString &program, const QStringList &arguments = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KE_AUTOMATION"), g_script);
    env.insert(QStringLiteral("KE_PING_STANDIN"), TestEnv::sourceDir() + QStringLiteral("/sandbox/lan"));
    if (!env.contains(QStringLiteral("DISPLAY"))) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray err;
    while (!err.contains("first frame") && process.waitForReadyRead(20000))
        err += process.readAll();
    const double seconds = clock.nsecsElapsed() / 1e9;
    process.waitForFinished(20000);
    if (!err.contains("first frame")) {
        std::fprintf(stderr, "%s never showed a frame:\n%s\n", qPrintable(program), err.constData());
        return -1;
    }
    return seconds;
}

const QString clientProgram() { return g_dir->filePath(QStringLiteral("kelostudent")); }
const QString bareProgram() { return QStringLiteral(KE_BENCH_DIR "/bare_window"); }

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

void BM_BareWindowFirstFrame(benchmark::State &state) { run(state, Timed::Bare); }
void BM_BareWindowLikeClientFirstFrame(benchmark::State &state) { run(state, Timed::BareLike); }
void BM_ClientFirstFrame(benchmark::State &state) { run(state, Timed::Client); }

BENCHMARK(BM_BareWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareWindowLikeClientFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ClientFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    SandboxServer sandbox;
    sandbox.setLogSink([](const std::string &) {});
    if (!sandbox.start(0) || !sandbox.writeRunConfiguration(dir.path()))
        return 1;
    QFile::copy(TestEnv::binDir() + QStringLiteral("/kelostudent"), dir.filePath(QStringLiteral("kelostudent")));
    g_script = dir.filePath(QStringLiteral("firstframe.qml"));
    QFile script(g_script);
    script.open(QIODevice::WriteOnly);
    script.write("import QtQuick 2.15\nQtObject {\n"
                 "    property var conn: Connections {\n"
                 "        target: automationRoot\n"
                 "        function onFrameSwapped() { console.log(\"first frame\"); Qt.exit(0) }\n"
                 "    }\n}\n");
    script.close();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double client = median(g_client), bare = median(g_bare), like = median(g_bareLike);
    std::printf("median first frame: kelostudent %.1f ms, bare window %.1f ms, ratio %.2f\n", client * 1000,
                bare * 1000, bare > 0 ? client / bare : 0.0);
    std::printf("bare window set up like the client %.1f ms: kelostudent is %.2f times that\n", like * 1000,
                like > 0 ? client / like : 0.0);
    return 0;
}
