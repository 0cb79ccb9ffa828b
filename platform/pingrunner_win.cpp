#include "netparse.h"
#include "pingrunner.h"

#include <QLoggingCategory>
#include <QThread>
#include <QtGlobal>

Q_LOGGING_CATEGORY(lcPing, "ke.ping")

namespace {

// "ping -n <count> -w <timeout ms> <target>"; the summary comes in the
// console's code page, which is the local 8-bit one.
class WinPingRunner final : public KePingRunner
{
public:
    WinPingRunner(const QString &program, int runLimitMs)
        : m_program(program.isEmpty() ? QStringLiteral("ping") : program)
        , m_runLimitMs(runLimitMs)
    { }

    KePingResult ping(const QString &target, int echoCount, int replyTimeoutMs) override
    {
        const int count = qBound(1, echoCount, 100);
        const int waitMs = qBound(100, replyTimeoutMs, 60000);
        if (target.isEmpty() || target.startsWith(QLatin1Char('-')) || target.startsWith(QLatin1Char('/')))
            return KePingResult();
        const QStringList args { QStringLiteral("-n"), QString::number(count), QStringLiteral("-w"),
            QString::number(waitMs), target };
        const int limit = m_runLimitMs > 0 ? m_runLimitMs : runLimitMs(count, waitMs);
        bool ok = false;
        const QByteArray out = runToEnd(m_program, args, limit, &ok);
        if (!ok) {
            // A run called off (the check's thread is stopping, e.g. the
            // program quits) is no failure of the network.
            if (QThread::currentThread()->isInterruptionRequested())
                qCDebug(lcPing) << "ping" << target << "called off";
            else
                qCDebug(lcPing) << "ping" << target << "did not end normally";
            return KePingResult();
        }
        return KeNetParse::windowsPing(QString::fromLocal8Bit(out));
    }

private:
    QString m_program;
    int m_runLimitMs;
};

} // namespace

std::shared_ptr<KePingRunner> createSystemPingRunner(const QString &program, int runLimitMs)
{
    return std::make_shared<WinPingRunner>(program, runLimitMs);
}
