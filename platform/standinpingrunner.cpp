/*
 * Answers pings from captured output instead of sending anything. keyFor picks an exact target or
 * an "x.x.x.<n>" key. ping logs the target and takes its text and delay under the mutex, waits
 * that delay in short sleeps that watch for thread interruption, then parses the text with
 * KeNetParse::anyPing. fromDirectory builds the answer table from text files, and fromEnvironment
 * picks that directory from environment variables. m_mutex guards m_targets and m_delays, which
 * ping, setDelayFor and targets all touch.
 */
#include "standinpingrunner.h"

#include "netparse.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThread>

Q_LOGGING_CATEGORY(lcStandIn, "ke.ping.standin")

namespace {
const QLatin1String kAnyPrefix("x.x.x.");
}

KeStandInPingRunner::KeStandInPingRunner(const QHash<QString, QString> &answers, const QString &fallback, int delayMs)
    : m_answers(answers)
    , m_fallback(fallback)
    , m_delayMs(qMax(0, delayMs))
{ }

QString KeStandInPingRunner::keyFor(const QString &target) const
{
    if (m_answers.contains(target))
        return target;
    const int dot = target.lastIndexOf(QLatin1Char('.'));
    const QString any = kAnyPrefix + target.mid(dot + 1);
    if (dot > 0 && KeNetParse::isIPv4(target) && m_answers.contains(any))
        return any;
    return QString();
}

KePingResult KeStandInPingRunner::ping(const QString &target, int echoCount, int replyTimeoutMs)
{
    Q_UNUSED(echoCount)
    Q_UNUSED(replyTimeoutMs)
    QString text;
    int delay = 0;
    {
        QMutexLocker lock(&m_mutex);
        m_targets << target;
        const QString key = keyFor(target);
        text = key.isEmpty() ? m_fallback : m_answers.value(key);
        // The delay is looked up by the matched key, or by the raw target when nothing matched, so
        // setDelayFor on an unmatched target still applies.
        delay = m_delays.value(key.isEmpty() ? target : key, m_delayMs);
    }
    // Waits like a real run, and like one ends early when asked to stop.
    QDeadlineTimer deadline(delay);
    QThread *self = QThread::currentThread();
    // Each sleep lasts 1 to 5 ms, so a stop request is seen within about 5 ms. A zero delay skips
    // the loop.
    while (!deadline.hasExpired()) {
        // An interrupted run gives a default-constructed result, not the captured answer.
        if (self->isInterruptionRequested())
            return KePingResult();
        QThread::msleep(qBound<qint64>(1, deadline.remainingTime(), 5));
    }
    return KeNetParse::anyPing(text);
}

void KeStandInPingRunner::setDelayFor(const QString &key, int delayMs)
{
    QMutexLocker lock(&m_mutex);
    // A negative delay is stored as 0, as in the constructor.
    m_delays.insert(key, qMax(0, delayMs));
}

QStringList KeStandInPingRunner::targets() const
{
    QMutexLocker lock(&m_mutex);
    return m_targets;
}

std::shared_ptr<KeStandInPingRunner> KeStandInPingRunner::fromDirectory(const QString &dir, int delayMs)
{
    QHash<QString, QString> answers;
    QString fallback;
    // completeBaseName drops only the last suffix, so "x.x.x.7.txt" gives the key "x.x.x.7". Files
    // that cannot be opened are skipped without notice.
    const QFileInfoList files = QDir(dir).entryInfoList({ QStringLiteral("*.txt") }, QDir::Files);
    for (const QFileInfo &fi : files) {
        QFile f(fi.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        const QString key = fi.completeBaseName();
        // Only "default.txt" supplies the fallback; every other file name becomes an answer key.
        if (key == QLatin1String("default"))
            fallback = text;
        else
            answers.insert(key, text);
    }
    qCInfo(lcStandIn) << "stand-in ping answers from" << dir << answers.size() << "targets"
                      << (fallback.isEmpty() ? "no default" : "and a default");
    return std::make_shared<KeStandInPingRunner>(answers, fallback, delayMs);
}

std::shared_ptr<KePingRunner> KeStandInPingRunner::fromEnvironment()
{
    const QString dir = qEnvironmentVariable("KE_PING_STANDIN");
    if (dir.isEmpty())
        return nullptr;
    bool ok = false;
    int delay = qEnvironmentVariableIntValue("KE_PING_STANDIN_DELAY_MS", &ok);
    // The delay is 200 ms when the variable is unset or not an integer. A negative value is
    // clamped to 0 by the constructor.
    if (!ok)
        delay = 200;
    return fromDirectory(dir, delay);
}
