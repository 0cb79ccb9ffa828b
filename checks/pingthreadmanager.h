#pragma once

#include <QString>
#include <QThread>
#include <memory>

class KePingRunner;

// One ping run in its own thread. Modes: 1 probe delay, 2 subnet sweep,
// 3 router delay. The object deletes itself once its thread has finished,
// so it must not have a parent.
class PingThreadManager : public QThread
{
    Q_OBJECT
public:
    enum Mode { ProbeDelay = 1, SubnetSweep = 2, RouterDelay = 3 };

    explicit PingThreadManager(std::shared_ptr<KePingRunner> runner);
    ~PingThreadManager() override;

    // Stores the three values and starts the thread.
    void startPing(const QString &target, int mode, const QString &echoCount);

    QString target() const { return m_target; }
    int mode() const { return m_mode; }

    // How long one answer is awaited ("-w 300").
    static constexpr int kReplyTimeoutMs = 300;

signals:
    void sigPingInfo(QString delay);
    void sigPingRouting(QString delay);
    void sigDeviceCount();
    void sigPingComplete();
    void sigPingTowRouting(int startNumber, int endNumber);

protected:
    void run() override;

private:
    std::shared_ptr<KePingRunner> m_runner;
    QString m_target;
    int m_mode = ProbeDelay;
    QString m_echoCount;
};
