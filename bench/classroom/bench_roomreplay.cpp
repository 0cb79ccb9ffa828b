// Replaying a recorded board through the live receive path, against parsing
// the same JSON alone; the same from the downloaded file (the file turned
// into the synchronize message, then replayed); the memory the replay needs
// against the text size; and the stop-and-wait queue against a server 50 ms away.
// Run: build/bench/bench_roomreplay
#include <sandboxclassroomserver.h>

#include <kerecordedboard.h>

#include <keboardformat.h>
#include <keboardmodel.h>
#include <ketcpsocket.h>
#include <sockethandler.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace {

// A synthetic "synchronize" frame of n board commands: mostly strokes, some
// page turns and undos, as a recorded lesson holds them.
QString recordedFrame(int n)
{
    QJsonArray commands;
    for (int i = 0; i < n; ++i) {
        QString body;
        if (i % 50 == 49)
            body = QStringLiteral("{\"domain\":\"page\",\"command\":\"insert\",\"content\":{\"page\":\"0\"}}");
        else if (i % 20 == 19)
            body = QStringLiteral("{\"domain\":\"draw\",\"command\":\"undo\",\"content\":{\"pageIndex\":\"0\"}}");
        else {
            QList<QPointF> points;
            for (int k = 0; k < 12; ++k)
                points << QPointF((i % 100) / 100.0 + k * 0.001, (k * 7 % 100) / 100.0);
            body = KeBoardFormat::trail(points, 0.003906, 0x112233, false);
        }
        commands.append(QStringLiteral("%1#{10002487:1522720677947}#%2").arg(i + 1).arg(body));
    }
    const QJsonObject content { { QStringLiteral("state"), QStringLiteral("complete") },
        { QStringLiteral("commands"), commands } };
    const QJsonObject body { { QStringLiteral("domain"), QStringLiteral("server") },
        { QStringLiteral("command"), QStringLiteral("synchronize") }, { QStringLiteral("content"), content } };
    return QStringLiteral("16#{10002487:1522720677947}#")
        + QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// The downloaded file of the same board: a version line, then one recorded
// frame per line.
QByteArray recordedFile(int n)
{
    const QString frame = recordedFrame(n);
    const int body = frame.indexOf(QStringLiteral("}#")) + 2;
    const QJsonArray commands = QJsonDocument::fromJson(frame.mid(body).toUtf8())
                                    .object()
                                    .value("content")
                                    .toObject()
                                    .value("commands")
                                    .toArray();
    QByteArray file("version:3.10.19\n");
    for (const QJsonValue &v : commands) {
        const QString line = v.toString();
        file += line.mid(line.indexOf(QLatin1Char('#')) + 1).toUtf8() + '\n';
    }
    return file;
}

// From the file to the board, as the window does it: the synchronize message
// is built and replayed from its bytes.
void replayFromFile(const QByteArray &file)
{
    StudentData data;
    TemporaryParameter room;
    SocketHandler handler(&data, &room);
    handler.readUtf8Message(KeRecordedBoard::toSynchronizeFrame(file));
    benchmark::DoNotOptimize(handler.board()->pageCount());
}

void fileReplay(benchmark::State &state)
{
    const QByteArray file = recordedFile(int(state.range(0)));
    for (auto _ : state)
        replayFromFile(file);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["file_MB"] = file.size() / 1e6;
}

// The file-to-message step alone.
void fileToFrame(benchmark::State &state)
{
    const QByteArray file = recordedFile(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(KeRecordedBoard::toSynchronizeFrame(file).size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void replay(benchmark::State &state)
{
    const QString frame = recordedFrame(int(state.range(0)));
    for (auto _ : state) {
        StudentData data;
        TemporaryParameter room;
        SocketHandler handler(&data, &room);
        handler.readMessage(frame);
        benchmark::DoNotOptimize(handler.board()->pageCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["text_MB"] = frame.toUtf8().size() / 1e6;
}

// The floor: the frame's JSON and every command's JSON parsed, nothing kept.
void parseOnly(benchmark::State &state)
{
    const QString frame = recordedFrame(int(state.range(0)));
    const int body = frame.indexOf(QStringLiteral("}#")) + 2;
    for (auto _ : state) {
        const QJsonDocument doc = QJsonDocument::fromJson(frame.mid(body).toUtf8());
        const QJsonArray commands = doc.object().value("content").toObject().value("commands").toArray();
        int n = 0;
        for (const QJsonValue &v : commands) {
            const QString line = v.toString();
            const int second = line.indexOf(QLatin1Char('#'), line.indexOf(QLatin1Char('#')) + 1);
            n += QJsonDocument::fromJson(line.mid(second + 1).toUtf8()).isObject();
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Peak memory of one replay, over the size of the recorded text: the peak
// resident size is reset, the replay runs, the peak above the start is read.
void replayMemory(int n)
{
    const QString frame = recordedFrame(n);
    const double textBytes = frame.toUtf8().size();
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
        std::printf("replay memory %d: cannot reset the peak\n", n);
        return;
    }
    clear.close();
    const long before = statusKb("VmRSS:");
    long peak = 0, retained = 0;
    {
        StudentData data;
        TemporaryParameter room;
        SocketHandler handler(&data, &room);
        handler.readMessage(frame);
        peak = statusKb("VmHWM:");
        retained = statusKb("VmRSS:");
    }
    std::printf("replay memory %6d commands: text %.1f MB, peak above start %.1f MB, ratio %.2f (goal <= 4); "
                "board kept %.1f MB\n",
        n, textBytes / 1e6, (peak - before) * 1024.0 / 1e6, (peak - before) * 1024.0 / textBytes,
        (retained - before) * 1024.0 / 1e6);
}

// The same from the downloaded file, over the size of the file.
void fileReplayMemory(int n)
{
    const QByteArray file = recordedFile(n);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
        std::printf("file replay memory %d: cannot reset the peak\n", n);
        return;
    }
    clear.close();
    const long before = statusKb("VmRSS:");
    replayFromFile(file);
    const long peak = statusKb("VmHWM:");
    std::printf("file replay memory %6d commands: file %.1f MB, peak above start %.1f MB, ratio %.2f (goal <= 4)\n", n,
        file.size() / 1e6, (peak - before) * 1024.0 / 1e6, (peak - before) * 1024.0 / file.size());
}

// Stop-and-wait against a server whose every answer is 50 ms late.
void stopAndWait(benchmark::State &state)
{
    const int latency = 50;
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        SandboxClassroomServer server;
        server.listen();
        StudentData data;
        TemporaryParameter room;
        data.m_selfStudent.m_userId = QStringLiteral("900000506");
        data.m_lessonId = QStringLiteral("299914");
        data.m_serverAddress = QStringLiteral("127.0.0.1");
        data.m_port = server.tcpPort();
        SocketHandler handler(&data, &room);
        handler.setResendTimeout(10 * latency);
        handler.socket()->newConnect();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (handler.isInRoom() && handler.lessonStarted())
                loop.quit();
        });
        poll.start(1);
        server.teacherStartClass(data.m_lessonId);
        loop.exec();
        SandboxClassroomServer::Faults faults;
        faults.delay = 1.0;
        faults.delayMs = latency;
        server.setFaults(faults);
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < count; ++i)
            handler.sendLocalMessage(KeBoardFormat::trail({ QPointF(0.1, 0.1) }, 0.003906, i, false), true, false);
        QObject::disconnect(&poll, nullptr, nullptr, nullptr);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (server.history(data.m_lessonId).size() == count + 1 && handler.queueSize() == 0
                && handler.isAcknowledged())
                loop.quit();
        });
        loop.exec();
        const double roundTrips = clock.elapsed() / double(latency);
        state.counters["msgs_per_round_trip"] = count / roundTrips;
    }
}

} // namespace

BENCHMARK(replay)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(parseOnly)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(fileReplay)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(fileToFrame)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(stopAndWait)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Each size in a process of its own gives the clean figure:
    // bench_roomreplay --memory=50000, bench_roomreplay --file-memory=50000
    for (int i = 1; i < argc; ++i) {
        if (qstrncmp(argv[i], "--memory=", 9) == 0) {
            replayMemory(atoi(argv[i] + 9));
            return 0;
        }
        if (qstrncmp(argv[i], "--file-memory=", 14) == 0) {
            fileReplayMemory(atoi(argv[i] + 14));
            return 0;
        }
    }
    replayMemory(10000);
    replayMemory(50000);
    fileReplayMemory(10000);
    fileReplayMemory(50000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
