#pragma once

#include <QString>
#include <QThread>
#include <memory>

class KePingRunner;

// One measurement of one route: ten echo requests, each awaited at most a
// second, in a thread of its own. The object deletes itself once its thread
// has finished, so it must not have a parent.
class PingThread : public QThread
{
    Q_OBJECT
public:
    explicit PingThread(std::shared_ptr<KePingRunner> runner);
    ~PingThread() override;

    void setPingAddress(const QString &address) { m_address = address; }
    QString pingAddress() const { return m_address; }

    static constexpr int kEchoCount = 10;
    static constexpr int kReplyTimeoutMs = 1000;

signals:
    // lost and delay as the network view shows them; a refused address or a
    // failed run reports "1", "1".
    void sigSendPingInfor(QString address, QString lost, QString delay);

protected:
    void run() override;

private:
    std::shared_ptr<KePingRunner> m_runner;
    QString m_address;
};
