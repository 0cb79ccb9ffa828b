// Queueing a QoS message while the collector is slow or away: the cost of
// one addBePushedMsg against the number of messages already waiting. It
// should not grow with the queue (the identical-text check is a hash look-up).
#include <keqosmanagerforstum.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>

namespace {

QJsonObject eventData(qint64 n)
{
    return QJsonObject { { "lessonType", "A" }, { "lessonId", QString::number(880000 + n) }, { "userId", "10001399" },
        { "userName", "13800138000" }, { "lessonPlanStartTime", "2026-12-13 16:00:00" },
        { "lessonPlanEndTime", "2026-12-13 16:45:00" }, { "appVersion", "6.08.01.131" } };
}

void BM_EnqueueBehindQueue(benchmark::State &state)
{
    QTemporaryDir dir;
    KeQosCollector::Options options;
    options.configDir = dir.path();
    options.pushUrl = QStringLiteral("http://127.0.0.1:9/client"); // never reached: no event loop runs
    options.pushIntervalMs = 3600 * 1000;
    KeQosManagerForStuM qos(options);
    qos.initQosManager(
        QStringLiteral(R"({"data":{"lessonId":"1"}}###{"id":"1","appVersion":"6.08.01.131"})"), QStringLiteral("stu"));
    const qint64 waiting = state.range(0);
    for (qint64 i = 0; i < waiting; ++i)
        qos.addBePushedMsg(QStringLiteral("enterClassroom"), eventData(i));
    qint64 n = waiting;
    for (auto _ : state)
        qos.addBePushedMsg(QStringLiteral("enterClassroom"), eventData(n++));
    state.counters["queued"] = double(qos.queuedCount());
    state.SetComplexityN(waiting);
}
// Few iterations per size: every one leaves its message in the queue.
BENCHMARK(BM_EnqueueBehindQueue)
    ->RangeMultiplier(10)
    ->Range(10, 100000)
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
