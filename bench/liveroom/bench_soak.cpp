// A long lesson: the live classroom (the real student program) in a lesson
// under way with the sandbox's media teacher, for a given number of minutes,
// on a desktop with a sound server (a private PulseAudio daemon with a null
// sink) or without one (an address where no daemon answers). Each minute it
// samples the open files, threads and resident memory of the classroom and
// of the sandbox (this process: services, relay and media teacher) and
// prints them; at the end, the last sample against the one at minute 2
// (goal: within 5 %).
// Usage: bench_soak [minutes, default 20] [--sound-server] [--sample-seconds s, default 60]

#include "livelesson.h"

#include <pulsedaemon.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <vector>

namespace {

struct Sample
{
    int files = -1, threads = -1;
    long rssKb = -1;
};

Sample sample(qint64 pid)
{
    Sample s;
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    s.files = int(QDir(proc + QStringLiteral("/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
    QFile status(proc + QStringLiteral("/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Threads:"))
                s.threads = line.mid(8).trimmed().toInt();
            else if (line.startsWith("VmRSS:"))
                s.rssKb = line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return s;
}

bool within(double last, double at2, double share)
{
    return at2 > 0 && last <= at2 * (1 + share) && last >= at2 * (1 - share);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool soundServer = args.contains(QStringLiteral("--sound-server"));
    const int at = args.indexOf(QStringLiteral("--sample-seconds"));
    const int sampleSeconds = at > 0 && at + 1 < args.size() ? std::max(1, args.at(at + 1).toInt()) : 60;
    const int minutes = args.size() > 1 && args.at(1).toInt() > 0 ? args.at(1).toInt() : 20;
    const int samples = minutes * 60 / sampleSeconds;

    PulseDaemon daemon;
    if (soundServer) {
        QString why;
        if (!PulseDaemon::installed() || !daemon.start(&why)) {
            std::fprintf(stderr, "no sound server: %s\n", qPrintable(why));
            return 1;
        }
    }
    daemon.exportServer(soundServer ? daemon.server() : daemon.noServer());
    LiveLesson lesson;
    if (!lesson.start())
        return 2;
    const qint64 room = lesson.room().process().processId();
    const qint64 self = QCoreApplication::applicationPid();
    std::printf("soak: %d min, %s, a sample every %d s\n", minutes,
        soundServer ? "PulseAudio daemon with a null sink" : "no sound server", sampleSeconds);
    std::printf("%6s | %26s | %26s\n", "minute", "classroom fds thr rss(kB)", "sandbox fds thr rss(kB)");
    std::vector<Sample> classroom, sandbox;
    for (int i = 1; i <= samples; ++i) {
        QTest::qWait(sampleSeconds * 1000);
        if (!lesson.room().running()) {
            std::fprintf(stderr, "the classroom ended\n%s\n", qPrintable(lesson.room().output().right(4000)));
            return 3;
        }
        classroom.push_back(sample(room));
        sandbox.push_back(sample(self));
        const Sample &c = classroom.back(), &s = sandbox.back();
        std::printf("%6.1f | %6d %5d %12ld | %6d %5d %12ld\n", i * sampleSeconds / 60.0, c.files, c.threads, c.rssKb,
            s.files, s.threads, s.rssKb);
        std::fflush(stdout);
    }
    // Minute 2: the lesson has settled (routes built, buffers grown).
    const std::size_t second = std::min<std::size_t>(classroom.size() - 1, std::size_t(120 / sampleSeconds) - 1);
    bool flat = true;
    for (const auto *series : { &classroom, &sandbox }) {
        const Sample &a = (*series)[second], &b = series->back();
        flat = flat && within(b.files, a.files, 0.05) && within(b.threads, a.threads, 0.05)
            && within(double(b.rssKb), double(a.rssKb), 0.05);
    }
    std::printf(
        "last sample within 5 %% of minute 2 (fds, threads, rss; classroom and sandbox): %s\n", flat ? "yes" : "NO");
    return flat ? 0 : 4;
}
