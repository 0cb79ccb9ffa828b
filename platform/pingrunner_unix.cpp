#include "netparse.h"
#include "pingrunner.h"

#include <QLoggingCategory>
#include <QThread>
#include <QtGlobal>

Q_LOGGING_CATEGORY(lcPing, "ke.ping")

namespace {

// The system ping with the Linux spelling of the Windows options: "-c" is the
// echo count, "-W" the wait for each answer in seconds and "-w" a deadline
// for the whole run; "-n" keeps it from looking names up for the answers.
class UnixPingRunner final : public KePingRunner
{
public:
    UnixPingRunner(const QString &program, int runLimitMs)
        : m_program(program.isEmpty() ? QStringLiteral("ping") : program)
        , m_runLimitMs(runLimitMs)
    { }

    KePingResult ping(const QString &target, int echoCount, int replyTimeoutMs) override
    {
        const int count = qBound(1, echoCount, 100);
        const int waitMs = qBound(100, replyTimeoutMs, 60000);
        // An option-looking target must not become an option.
        if (target.isEmpty() || target.startsWith(QLatin1Char('-')))
            return KePingResult();
        const QStringList args { QStringLiteral("-n"), QStringLiteral("-c"), QString::number(count),
            QStringLiteral("-W"), QString::number(waitMs / 1000.0, 'f', 1), QStringLiteral("-w"),
            QString::number(count + 1 + waitMs / 1000), QStringLiteral("--"), target };
        const int limit = m_runLimitMs > 0 ? m_runLimitMs : runLimitMs(count, waitMs);
        bool ok = false;
        const QByteArray out = runToEnd(m_program, args, limit, &ok, true);
        if (!ok) {
            // A run called off (the check's thread is stopping, e.g. the
            // program quits) is no failure of the network.
            if (QThread::currentThread()->isInterruptionRequested())
                qCDebug(lcPing) << "ping" << target << "called off";
            else
                qCDebug(lcPing) << "ping" << target << "did not end normally";
            return KePingResult();
        }
        return KeNetParse::linuxPing(QString::fromLocal8Bit(out));
    }

private:
    QString m_program;
    int m_runLimitMs;
};

} // namespace

std::shared_ptr<KePingRunner> createSystemPingRunner(const QString &program, int runLimitMs)
{
    return std::make_shared<UnixPingRunner>(program, runLimitMs);
}
