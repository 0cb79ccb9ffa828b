#pragma once

#include "kedevicefacts.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QNetworkReply;

namespace kelopingback {

// Sends tracking records: one LogEntry per event, posted as raw bytes without
// waiting. A record whose post fails is kept and posted again a few times.
class PingbackManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxResends = 3; // posts of one failed record after its first
    static constexpr int kMaxKept = 200; // failed records kept at once; the oldest go first
    static constexpr int kResendDelayMs = 10000;

    // The process's manager, sending to the configured tracking host.
    static PingbackManager *instance();
    PingbackManager(const QString &pushUrl, const KeDeviceFacts &facts, QObject *parent = nullptr);

    void setProductInfo(const QString &company, const QString &business, const QString &version);
    void setUserInfo(const QString &userId, const QString &userKind);
    void setLiveInfoEvents(const QStringList &events);
    void setLiveInfo(const QJsonObject &info);

    // Builds, encodes and posts one record; returns at once.
    void postRecord(const QString &event, int type, const QMap<QString, QString> &extra);
    // The encoded record as it would be posted at time (seconds since 1970);
    // empty when it cannot be encoded.
    QByteArray encodeRecord(const QString &event, int type, const QMap<QString, QString> &extra, qint64 time) const;

    QString pushUrl() const { return m_pushUrl; }
    void setResendDelay(int ms) { m_resendTimer.setInterval(ms); }
    int keptCount() const { return m_failed.size(); }

signals:
    void sinalFail();
    // A post ended: delivered, or failed (and kept when resends remain).
    void postFinished(bool delivered);

public slots:
    void replyFinished(QNetworkReply *reply);
    void onAgainPostData();

private:
    struct Record
    {
        QByteArray bytes;
        int resends = 0;
    };
    void post(const Record &record);
    void resendKept();

    QString m_pushUrl;
    KeDeviceFacts m_facts;
    QString m_company;
    QString m_business;
    QString m_version;
    QString m_userId;
    QString m_userKind;
    QStringList m_liveInfoEvents;
    QJsonObject m_liveInfo;
    QNetworkAccessManager m_network;
    QHash<QNetworkReply *, Record> m_inFlight;
    QList<Record> m_failed;
    QTimer m_resendTimer;
};

} // namespace kelopingback
