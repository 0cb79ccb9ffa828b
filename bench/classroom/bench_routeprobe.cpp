// The largest UI-thread stall while the network view probes 30 routes: the
// address list from the sandbox, 30 measurements at once through a stand-in
// runner answering after 50 ms, the status step writing "stuconfig.ini" and
// the upload. Goal: under 16 ms, one frame. max_ui_handler_ms is the longest
// piece of work on the UI thread; max_heartbeat_gap_ms the longest gap of a
// 1 ms timer, which also holds the scheduler's own pauses.
#include <handlpinginfor.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <accountservice.h>
#include <classroomprobeservice.h>
#include <sandboxserver.h>

#include <standinpingrunner.h>

#include <timingapp.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

void BM_RouteProbeUiStall(benchmark::State &state)
{
    SandboxServer sandbox;
    sandbox.setLogSink([](const std::string &) {});
    if (!sandbox.start(0)) {
        state.SkipWithError("sandbox did not start");
        return;
    }
    std::vector<ClassroomProbeService::Route> routes;
    for (int i = 1; i <= 30; ++i)
        routes.push_back({ QStringLiteral("127.0.0.%1").arg(i), 0, 0, 5 + i * 4, i % 7 == 0 ? 2 : 0 });
    sandbox.probe().setRoutes(routes);
    StudentData::requestValues().token = QString::fromStdString(sandbox.accounts().issueToken());
    StudentData data;
    data.m_selfStudent.m_userId = QStringLiteral("900");
    data.m_preferredAddress = data.m_serverAddress = QStringLiteral("127.0.0.1");
    TemporaryParameter room;
    HandlPingInfor::Setup s;
    s.runner = [&sandbox] {
        return std::make_shared<KeStandInPingRunner>(sandbox.probe().pingCaptures(), QString(), 50);
    };
    s.baseUrl = QString::fromStdString(sandbox.host()) + QStringLiteral("/v2.4");
    s.data = &data;
    s.room = &room;

    double worstMs = 0;
    double worstHandlerMs = 0;
    int shown = 0;
    for (auto _ : state) {
        HandlPingInfor probe(s);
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
        QObject::connect(&probe, &HandlPingInfor::sigSendAddressLostDelayStatues, &loop, [&](const QList<QString> &l) {
            shown = l.size();
            loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        clock.start();
        beat.start();
        TimingApp::instance()->worstNs = 0;
        QElapsedTimer call;
        call.start();
        probe.requestSeverAddress();
        const qint64 callNs = call.nsecsElapsed();
        loop.exec();
        beat.stop();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        worstMs = qMax(worstMs, qMax<qint64>(0, worstGap - 1000000) / 1e6);
        worstHandlerMs = qMax(worstHandlerMs, qMax(callNs, TimingApp::instance()->worstNs) / 1e6);
        // The measurements have all answered; let the threads go.
        while (probe.pendingMeasurements() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    state.counters["max_ui_handler_ms"] = worstHandlerMs;
    state.counters["max_heartbeat_gap_ms"] = worstMs;
    state.counters["routes_shown"] = shown;
}
BENCHMARK(BM_RouteProbeUiStall)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    TimingApp app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // "stuconfig.ini" goes under a throw-away HOME.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
