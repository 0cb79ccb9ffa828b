// The largest UI-thread stall while a whole Wi-Fi check runs (253-address
// sweep and router ping) through a stand-in runner that answers after 50 ms.
// Goal: under 16 ms, one frame. max_ui_handler_ms is the longest piece of
// work on the UI thread; max_heartbeat_gap_ms the longest gap of a 1 ms timer,
// which also holds the scheduler's own pauses (compare BM_IdleUiStall).
#include <networkinfo.h>
#include <pingthreadmanageradapter.h>
#include <standinpingrunner.h>

#include <timingapp.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

// Times every event the UI thread handles: the longest handler is the
// longest the checks kept the UI thread from everything else. The heartbeat
// gap below also counts the time the system did not run the thread at all.
class FixedNetwork : public KeNetworkInfo
{
public:
    QString defaultGateway() override { return QStringLiteral("192.168.1.1"); }
    QStringList ipv4Addresses() override { return { QStringLiteral("192.168.1.5") }; }
    LinkKind activeLinkKind() override { return Wireless; }
};

const char kAnswered[] = "\r\nPinging 192.168.1.1 with 32 bytes of data:\r\n"
                         "Reply from 192.168.1.1: bytes=32 time=2ms TTL=64\r\n\r\n"
                         "Ping statistics for 192.168.1.1:\r\n"
                         "    Packets: Sent = 3, Received = 3, Lost = 0 (0% loss),\r\n"
                         "Approximate round trip times in milli-seconds:\r\n"
                         "    Minimum = 1ms, Maximum = 3ms, Average = 2ms\r\n";
const char kLost[] = "\r\nPinging 192.168.1.9 with 32 bytes of data:\r\nRequest timed out.\r\n\r\n"
                     "Ping statistics for 192.168.1.9:\r\n"
                     "    Packets: Sent = 3, Received = 0, Lost = 3 (100% loss),\r\n";

void BM_WifiCheckUiStall(benchmark::State &state)
{
    double worstMs = 0;
    double worstHandlerMs = 0;
    int devices = 0;
    for (auto _ : state) {
        QHash<QString, QString> answers;
        for (const char *key : { "x.x.x.1", "x.x.x.7", "x.x.x.23", "x.x.x.104" })
            answers.insert(QString::fromLatin1(key), QString::fromLatin1(kAnswered));
        PingThreadManagerAdapter::Setup s;
        s.lanRunner = std::make_shared<KeStandInPingRunner>(answers, QString::fromLatin1(kLost), 50);
        s.probeRunner = s.lanRunner;
        s.network = std::make_shared<FixedNetwork>();
        s.probeHost = QStringLiteral("127.0.0.1");
        s.probeIntervalMs = 3600000;
        s.statusIntervalMs = 3600000;
        PingThreadManagerAdapter adapter(s);
        QEventLoop ready;
        QTimer::singleShot(50, &ready, &QEventLoop::quit); // the gateway look-up at construction
        ready.exec();

        // A 1 ms heartbeat on the UI thread; the longest gap between beats,
        // less the interval, is the longest the UI thread was kept busy.
        QElapsedTimer clock;
        qint64 last = 0, worstGap = 0;
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worstGap = qMax(worstGap, now - last);
            last = now;
        });
        QEventLoop loop;
        QObject::connect(&adapter, &PingThreadManagerAdapter::sigWifiDeviceCount, [&](int n) { devices = n; });
        QObject::connect(&adapter, &PingThreadManagerAdapter::sigCurrentRoutingValue, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);

        clock.start();
        beat.start();
        TimingApp::instance()->worstNs = 0;
        QElapsedTimer call;
        call.start();
        adapter.getRoutingDeviceNumber();
        const qint64 callNs = call.nsecsElapsed();
        loop.exec();
        beat.stop();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        worstMs = qMax(worstMs, qMax<qint64>(0, worstGap - 1000000) / 1e6);
        worstHandlerMs = qMax(worstHandlerMs, qMax(callNs, TimingApp::instance()->worstNs) / 1e6);
    }
    state.counters["max_ui_handler_ms"] = worstHandlerMs;
    state.counters["max_heartbeat_gap_ms"] = worstMs;
    state.counters["devices"] = devices;
}
BENCHMARK(BM_WifiCheckUiStall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The same heartbeat with nothing else running: what this machine's
// scheduler alone costs, to read the figure above against.
void BM_IdleUiStall(benchmark::State &state)
{
    double worstMs = 0;
    double worstHandlerMs = 0;
    for (auto _ : state) {
        TimingApp::instance()->worstNs = 0;
        QElapsedTimer clock;
        qint64 last = 0, worstGap = 0;
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worstGap = qMax(worstGap, now - last);
            last = now;
        });
        QEventLoop loop;
        QTimer::singleShot(750, &loop, &QEventLoop::quit);
        clock.start();
        beat.start();
        loop.exec();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        worstMs = qMax(worstMs, qMax<qint64>(0, worstGap - 1000000) / 1e6);
        worstHandlerMs = qMax(worstHandlerMs, TimingApp::instance()->worstNs / 1e6);
    }
    state.counters["max_ui_handler_ms"] = worstHandlerMs;
    state.counters["max_heartbeat_gap_ms"] = worstMs;
}
BENCHMARK(BM_IdleUiStall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    TimingApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
