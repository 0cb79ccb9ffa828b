// The live classroom's CPU while two 640×480 tiles are live: the real
// student program against the sandbox's services, classroom server and media
// relay, the media teacher's moving picture and voice in the teacher's tile,
// the engine's test camera in our own. Measured as the process's CPU time
// (user + system, from /proc) over ~10 s of wall time, once the teacher's
// picture shows. Prints one line: "liveroom cpu: <percent of one core>".
// Usage: bench_liveroomcpu [seconds]

#include "livelesson.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

// User + system CPU seconds of a process so far; -1 when it cannot be read.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 10;
    LiveLesson lesson;
    if (!lesson.start())
        return 2;
    LiveRoomRun &room = lesson.room();
    // Settled: the routes are built and both tiles are live.
    QTest::qWait(2000);
    const qint64 pid = room.process().processId();
    const double cpuBefore = cpuSeconds(pid);
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    const double cpu = cpuSeconds(pid) - cpuBefore;
    const double elapsed = wall.elapsed() / 1000.0;
    if (cpuBefore < 0 || cpu < 0 || !room.running())
        return 3;
    std::printf("liveroom cpu: %.1f %% of one core (%.2f s CPU over %.2f s, teacher frames seen by the relay "
                "from us: %d)\n",
        100.0 * cpu / elapsed, cpu, elapsed, lesson.teacher().framesFrom(LiveLesson::kStudent));
    return 0;
}
