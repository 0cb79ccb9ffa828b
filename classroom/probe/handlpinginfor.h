#pragma once

#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class KePingRunner;
class PingThread;
class QNetworkReply;
class StudentData;
class TemporaryParameter;

// Address -> (lost, delay), ordered by address.
using KeRouteResults = QMap<QString, QPair<QString, QString>>;

// What the network view needs: the classroom server's routes from the
// service, each measured in parallel, graded, remembered in "stuconfig.ini"
// and reported to the service and the room; the user's pick of a route; the
// delay of the route in use.
class HandlPingInfor : public QObject
{
    Q_OBJECT
public:
    struct Setup
    {
        // Asked once per probe, so a stand-in's captured answers can change
        // between probes.
        std::function<std::shared_ptr<KePingRunner>()> runner;
        QString baseUrl; // host[:port]/path of the API, no scheme
        StudentData *data = nullptr;
        TemporaryParameter *room = nullptr;
    };
    // The system's ping (or the captured answers in the folder that
    // KE_ROUTE_PING_STANDIN names), the run configuration's API address, the
    // process-wide records.
    static Setup systemSetup();
    // The setup of objects the UI creates; systemSetup() unless replaced. An
    // empty function restores the system's.
    static void setUiSetup(std::function<Setup()> setup);

    explicit HandlPingInfor(QObject *parent = nullptr);
    explicit HandlPingInfor(const Setup &setup, QObject *parent = nullptr);
    ~HandlPingInfor() override;

    QString localAddress() const { return m_localIp; }
    QString hardwareAddress() const { return m_mac; }
    KeRouteResults lastShown() const { return m_lastShown; }
    // Measurements started and not yet answered (or called off).
    int pendingMeasurements() const;

    Q_INVOKABLE void requestSeverAddress();
    Q_INVOKABLE void uploadSeverAddress();
    Q_INVOKABLE void handlPingInforThread(QList<QString> ipList);
    Q_INVOKABLE void requestSeverPing();
    Q_INVOKABLE void setSelectItemIp(QString ips);
    Q_INVOKABLE void getAllItemInfor();
    Q_INVOKABLE void getCurrentConnectServerDelay();

signals:
    void sigSendAddressLostDelay(QMap<QString, QPair<QString, QString>> map);
    void sigSendIpLostDelay(QString strList);
    void sigSendAddressLostDelayInfro(QList<QString> list);
    void sigSendAddressLostDelayStatues(QList<QString> list);
    void sigSendCurrentNetwork(QString status);
    void sigChangeOldIpToNew();

private:
    struct Probe
    {
        quint64 generation = 0;
        QStringList addresses; // each once, in the order given
        KeRouteResults results;
    };
    void onAddressList(QNetworkReply *reply);
    // Starts one measurement per address; done runs once all have answered
    // (at once for no address). A newer start of the same probe discards
    // the answers still due.
    void startProbe(Probe &probe, const QStringList &addresses, std::function<void()> done);
    void onPingAnswer(Probe *probe, quint64 generation, const QString &address, const QString &lost,
        const QString &delay, const std::function<void()> &done);
    void onCurrentAnswer(const QString &address, const QString &lost, const QString &delay);
    PingThread *startPing(const QString &address, const std::shared_ptr<KePingRunner> &runner);
    void statusStep(const KeRouteResults &map);
    void infoStep(const KeRouteResults &map);

    Setup m_setup;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_listReply;
    QString m_mac;
    QString m_localIp;
    Probe m_full;
    Probe m_periodic;
    quint64 m_currentGeneration = 0;
    KeRouteResults m_lastShown;
    int m_lastDelay = -100;
    int m_lastLost = -100;
    QList<QPointer<PingThread>> m_threads;
};
