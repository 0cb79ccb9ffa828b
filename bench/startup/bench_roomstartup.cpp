// Process start to first frame: roomview on the finished one-to-one demo
// lesson of the sandbox (launch files written, recorded board and plans
// served), and a bare Qt Quick window of the classroom window's size. Prints
// the ratio of the medians at the end.
#include "firstframe.h"

#include <accountservice.h>
#include <benchsandbox.h>
#include <classroomcontentservice.h>
#include <sandboxlaunchfiles.h>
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
std::vector<double> g_room, g_bare;

double timeToFirstFrame(const QString &program, const QStringList &arguments = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KE_AUTOMATION"), g_script);
    env.insert(QStringLiteral("HOME"), g_dir->path());
    // Its own runtime folder, so a roomview of some other run on this machine
    // does not hold the single-instance guard.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), g_dir->path());
    return FirstFrame::measure(program, arguments, env);
}

// One after the other in each iteration, so a busy moment weighs on both.
void run(benchmark::State &state, bool timeRoom)
{
    for (auto _ : state) {
        const double room = timeToFirstFrame(g_dir->filePath(QStringLiteral("roomview")));
        const double bare = timeToFirstFrame(QStringLiteral(KE_BENCH_DIR "/bare_window"), { QStringLiteral("--room") });
        if (room < 0 || bare < 0) {
            state.SkipWithError("no first frame");
            return;
        }
        g_room.push_back(room);
        g_bare.push_back(bare);
        state.SetIterationTime(timeRoom ? room : bare);
    }
}

void BM_BareRoomSizedWindowFirstFrame(benchmark::State &state)
{
    run(state, false);
}
void BM_RoomviewFirstFrame(benchmark::State &state)
{
    run(state, true);
}

BENCHMARK(BM_BareRoomSizedWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RoomviewFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    SandboxServer sandbox;
    if (!startBenchSandbox(sandbox, dir.path()))
        return 1;
    SandboxLaunchFiles::Lesson lesson;
    lesson.lessonId = ClassroomContentService::kOneToOneLesson;
    lesson.smallClass = false;
    lesson.lessonStatus = QStringLiteral("1");
    lesson.httpHost = QString::fromStdString(sandbox.host());
    lesson.token = QString::fromStdString(sandbox.accounts().issueToken());
    if (!SandboxLaunchFiles::write(dir.filePath(QStringLiteral("Documents/Kelo/temp")), lesson))
        return 1;
    QFile::copy(TestEnv::binDir() + QStringLiteral("/roomview"), dir.filePath(QStringLiteral("roomview")));
    g_script = FirstFrame::writeScript(dir.filePath(QStringLiteral("firstframe.qml")));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double room = FirstFrame::median(g_room), bare = FirstFrame::median(g_bare);
    std::printf("median first frame: roomview %.1f ms, bare window of its size %.1f ms, ratio %.2f\n", room * 1000,
        bare * 1000, bare > 0 ? room / bare : 0.0);
    return 0;
}
