#include "pingrunner.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtGlobal>

KePingRunner::~KePingRunner() = default;

QString KePingResult::delayText() const
{
    switch (status) {
    case Answered:
        return QString::number(averageMs);
    case NoAnswer:
        return QStringLiteral("%1(%2%)").arg(lost).arg(lossPercent);
    case Failed:
        break;
    }
    return QStringLiteral("-1");
}

int KePingRunner::runLimitMs(int echoCount, int replyTimeoutMs)
{
    // Echo requests go out about a second apart; allow the last answer its
    // full wait and a little for starting the program.
    const int count = qBound(1, echoCount, 100);
    return count * 1000 + qMax(0, replyTimeoutMs) + 2000;
}

QByteArray KePingRunner::runToEnd(
    const QString &program, const QStringList &arguments, int limitMs, bool *ok, bool cLocale)
{
    *ok = false;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (cLocale) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process.setProcessEnvironment(env);
    }
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(qMin(limitMs, 30000)))
        return QByteArray();

    QByteArray output;
    QThread *self = QThread::currentThread();
    // Short waits, so a stop request or the limit ends a hung program promptly.
    while (!process.waitForFinished(50)) {
        output += process.readAll();
        if (process.state() == QProcess::NotRunning)
            break;
        if (clock.elapsed() > limitMs || self->isInterruptionRequested()) {
            process.kill();
            process.waitForFinished(2000);
            return QByteArray();
        }
    }
    output += process.readAll();
    *ok = process.exitStatus() == QProcess::NormalExit;
    return output;
}
