// Lines per second through the debug log's message handler (console copy,
// redaction check, time stamp, one flushed line in the day's file), with one
// and with two writing threads, beside writing the same lines to a plain file
// flushed after every line and to a buffered one. Standard output goes to
// /dev/null while it runs so the terminal does not set the pace.
#include <debuglog.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const QString kMessage = QStringLiteral("KeLessonManagerAdapter::getEnterClass lessonId 880001 status 0 "
                                        "userId 10001399 room 127.0.0.1:5122");

QTemporaryDir *g_dir = nullptr;
QMutex g_plainMutex;
std::unique_ptr<QFile> g_plain;
std::unique_ptr<QTextStream> g_plainStream;

void setUpLog(const benchmark::State &)
{
    g_dir = new QTemporaryDir;
    DebugLog::instance()->open(g_dir->filePath(QStringLiteral("bench")));
}

void tearDownLog(const benchmark::State &)
{
    // An upload attempt to nowhere closes the file.
    DebugLogUpload nowhere;
    nowhere.address = QStringLiteral("http://127.0.0.1:9/none");
    DebugLog::instance()->setUploadValues(nowhere);
    DebugLog::instance()->doUpgrade_LocalLogInfo_To_Server_Once(g_dir->filePath(QStringLiteral("none")));
    delete g_dir;
    g_dir = nullptr;
}

void BM_DebugLogHandler(benchmark::State &state)
{
    for (auto _ : state)
        DebugLog::handleMessage(QtDebugMsg, QMessageLogContext(), kMessage);
    state.SetItemsProcessed(state.iterations());
}

void setUpPlain(const benchmark::State &)
{
    g_dir = new QTemporaryDir;
    g_plain = std::make_unique<QFile>(g_dir->filePath(QStringLiteral("plain.log")));
    g_plain->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    g_plainStream = std::make_unique<QTextStream>(g_plain.get());
    g_plainStream->setCodec("utf-8");
}

void tearDownPlain(const benchmark::State &)
{
    g_plainStream.reset();
    g_plain.reset();
    delete g_dir;
    g_dir = nullptr;
}

// A line of the same length, time stamp included, under one mutex, to a file.
void BM_PlainFile(benchmark::State &state, bool flushEachLine)
{
    const QString line = QStringLiteral("2026-12-13 12:00:00 , , Line: 0, Content: ") + kMessage;
    for (auto _ : state) {
        QMutexLocker lock(&g_plainMutex);
        *g_plainStream << line << '\n';
        if (flushEachLine)
            g_plainStream->flush();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PlainFileFlushed(benchmark::State &state)
{
    BM_PlainFile(state, true);
}
void BM_PlainFileBuffered(benchmark::State &state)
{
    BM_PlainFile(state, false);
}

} // namespace

BENCHMARK(BM_DebugLogHandler)->Setup(setUpLog)->Teardown(tearDownLog)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_PlainFileFlushed)->Setup(setUpPlain)->Teardown(tearDownPlain)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_PlainFileBuffered)->Setup(setUpPlain)->Teardown(tearDownPlain)->Threads(1)->Threads(2)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The results on the real standard output; the handler's console copy to /dev/null.
    const int results = ::dup(STDOUT_FILENO);
    std::ofstream out("/dev/fd/" + std::to_string(results));
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&out);
    reporter.SetErrorStream(&out);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
