// A program that installs the crash handler and then dies the way its first
// argument names, writing its report to the file of its second argument.

#include <crashhandler.h>

#include <QCoreApplication>

#include <cstdlib>
#include <cstring>

namespace {

volatile int g_keepGoing = 1;
int *volatile g_nowhere = nullptr;

__attribute__((noinline)) int crashByNullPointer()
{
    return *g_nowhere + 1;
}

__attribute__((noinline)) int crashByStackOverflow(int depth)
{
    volatile char room[1024];
    room[0] = char(depth);
    room[sizeof room - 1] = char(depth >> 8);
    if (!g_keepGoing)
        return room[0];
    return crashByStackOverflow(depth + 1) + room[sizeof room - 1];
}

__attribute__((noinline)) void crashByAbort()
{
    std::abort();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    KeCrashHandler::install();
    KeCrashHandler::setReportPath(QString::fromLocal8Bit(argv[2]));
    if (std::strcmp(argv[1], "null") == 0)
        return crashByNullPointer();
    if (std::strcmp(argv[1], "overflow") == 0)
        return crashByStackOverflow(0);
    if (std::strcmp(argv[1], "abort") == 0)
        crashByAbort();
    return 0;
}
