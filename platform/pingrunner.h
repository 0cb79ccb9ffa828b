#pragma once

#include <QString>
#include <QStringList>
#include <memory>

// The summary of one "ping" run, whatever the system's program printed.
struct KePingResult
{
    enum Status {
        Failed, // no summary: program missing, hung, unknown host, garbage
        NoAnswer, // a summary without round-trip times (all lost, unreachable)
        Answered, // a summary with round-trip times
    };
    Status status = Failed;
    int sent = 0;
    int received = 0;
    int lost = 0;
    int lossPercent = 0;
    int minMs = 0;
    int maxMs = 0;
    int averageMs = 0;

    // The delay text the checks hand around, in the shape the Windows summary
    // gives it: the average in ms ("4"), the loss figure when nothing answered
    // ("4(100%)"), or "-1" when there was no summary at all.
    QString delayText() const;
};

// Runs the system "ping" and reads its summary. Called from worker threads,
// several at once: implementations must be thread-safe. A run that is still
// going when its time limit passes, or when the calling QThread is asked to
// stop (requestInterruption), ends as Failed and leaves no process behind.
class KePingRunner
{
public:
    virtual ~KePingRunner();

    // Sends echoCount echo requests to target, each answer awaited at most
    // replyTimeoutMs ("ping -n <count> -w <timeout> <target>" on Windows).
    virtual KePingResult ping(const QString &target, int echoCount, int replyTimeoutMs) = 0;

    // The longest a system run may take before it is ended.
    static int runLimitMs(int echoCount, int replyTimeoutMs);

protected:
    // Runs program to its end and returns everything it printed (both
    // channels). ok is false when it could not start, outlived limitMs or the
    // calling thread was asked to stop; the process is killed then.
    static QByteArray runToEnd(
        const QString &program, const QStringList &arguments, int limitMs, bool *ok, bool cLocale = false);
};

// The implementation for this operating system. program replaces the system's
// "ping" (tests); runLimitMs > 0 replaces the computed time limit.
std::shared_ptr<KePingRunner> createSystemPingRunner(const QString &program = QString(), int runLimitMs = 0);
