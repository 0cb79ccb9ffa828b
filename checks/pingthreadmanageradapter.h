#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class KeNetworkInfo;
class KePingRunner;
class PingThreadManager;
class QThread;

// The network quality the UI shows: the delay to the service's probe host
// every 5 s, Wi-Fi or cable every 60 s, and on demand the Wi-Fi check (the
// devices answering on the local /24 subnet, then the delay to the router).
class PingThreadManagerAdapter : public QObject
{
    Q_OBJECT
public:
    // Where the measurements come from, and how often they run.
    struct Setup
    {
        std::shared_ptr<KePingRunner> probeRunner; // the probe host's delay
        std::shared_ptr<KePingRunner> lanRunner; // the subnet sweep and the router
        std::shared_ptr<KeNetworkInfo> network;
        QString probeHost;
        int probeIntervalMs = 5000;
        int statusIntervalMs = 60000;
        // A whole sweep ends by this time whatever its runs do.
        int sweepLimitMs = 120000;
    };
    // The system's ping and network, the deployment's probe host; the local
    // network runs go to the stand-in named by KE_PING_STANDIN when it is set.
    static Setup systemSetup();
    // The setup of adapters the UI creates; systemSetup() unless replaced
    // (tests put a fake network under the UI type). An empty function
    // restores the system's.
    static void setUiSetup(std::function<Setup()> setup);

    explicit PingThreadManagerAdapter(QObject *parent = nullptr);
    explicit PingThreadManagerAdapter(const Setup &setup, QObject *parent = nullptr);
    ~PingThreadManagerAdapter() override;

    QString referenceAddress() const { return m_reference; }
    int deviceCount() const { return m_deviceCount; }
    // True from getRoutingDeviceNumber() until the router result is out.
    bool isChecking() const { return m_checking; }

    Q_INVOKABLE void getCurrentInternetStatus();
    Q_INVOKABLE void getRoutingDeviceNumber();

signals:
    void sigCurrentNetworkStatus(int netStatus, int netValue);
    void sigCurrentInternetStatus(int internetStatus);
    void sigWifiDeviceCount(int count);
    void sigCurrentRoutingValue(int netStatus, int routingValue);

public slots:
    void getPingIpNet();
    void getCurrentIpNetValue(QString delay);
    void getRoutingValue(QString delay);
    void getDeviceCount();
    void getDeviceComplete();
    void getInternetStatus();
    void getRoutingTowDeviceNumber(int startNumber, int endNumber);

private:
    void lookUpGateway(std::function<void(const QString &)> then);
    void adoptLocalAddress();
    void beginSweep();
    void startSweepRun(const QString &target);
    void blockDone();
    void track(QThread *thread);

    Setup m_setup;
    QTimer m_probeTimer;
    QTimer m_statusTimer;
    QTimer m_sweepLimit;

    QString m_reference;
    QString m_gateway;
    int m_deviceCount = 0;

    bool m_checking = false;
    bool m_sweeping = false;
    bool m_routerPending = false;
    quint64 m_sweepGen = 0;
    QString m_sweepPrefix; // "a.b.c." of the sweep under way
    int m_sweepSelf = -1; // the reference's own last octet, not pinged
    int m_blockEnd = 0;
    int m_blockPending = 0;
    QList<QPointer<PingThreadManager>> m_sweepRuns;
    QPointer<PingThreadManager> m_probe;
    QList<QPointer<QThread>> m_live;
};
