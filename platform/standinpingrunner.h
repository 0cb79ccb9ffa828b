#pragma once

#include "pingrunner.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

// A ping runner that sends nothing: it answers every target with a captured
// "ping" output (Windows or Linux form) after a delay. The subnet sweep and
// the router ping use it in tests and in the demo, so neither ever reaches a
// real network.
class KeStandInPingRunner final : public KePingRunner
{
public:
    // answers maps a target to its captured output. A key "x.x.x.<n>" stands
    // for every address ending in n. Other targets get fallback (an empty
    // fallback reads as a failed run). Every answer takes delayMs.
    KeStandInPingRunner(const QHash<QString, QString> &answers, const QString &fallback, int delayMs);

    KePingResult ping(const QString &target, int echoCount, int replyTimeoutMs) override;

    // A different delay for one key (a target or "x.x.x.<n>").
    void setDelayFor(const QString &key, int delayMs);
    // The targets asked so far, in the order they were asked.
    QStringList targets() const;

    // Reads "<key>.txt" files (keys as above) and "default.txt" from dir.
    static std::shared_ptr<KeStandInPingRunner> fromDirectory(const QString &dir, int delayMs);
    // The stand-in chosen at run time: KE_PING_STANDIN names such a directory
    // and KE_PING_STANDIN_DELAY_MS the delay (200 ms when unset). nullptr
    // when KE_PING_STANDIN is unset or empty.
    static std::shared_ptr<KePingRunner> fromEnvironment();

private:
    QString keyFor(const QString &target) const;

    QHash<QString, QString> m_answers;
    QString m_fallback;
    int m_delayMs;
    QHash<QString, int> m_delays;
    mutable QMutex m_mutex;
    QStringList m_targets;
};
