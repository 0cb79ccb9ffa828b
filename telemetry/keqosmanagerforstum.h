#pragma once

#include "keqoscollector.h"

#include <QJsonObject>
#include <QNetworkAccessManager>

// The student's quality messages: events become {"msgType","data"} messages
// for the collector, stamped with the server's clock.
class KeQosManagerForStuM : public KeQosCollector
{
    Q_OBJECT
public:
    static constexpr int kClockLimitMs = 15000;

    // The process's manager; its first use starts the clock query.
    static KeQosManagerForStuM *instance();
    explicit KeQosManagerForStuM(const Options &options = Options(), QObject *parent = nullptr);

    // Asks the server clock for the offset, without waiting: until the answer
    // (or for good, after limitMs or a failure) the offset stays 0.
    void queryClock(const QString &clockUrl = QString(), int limitMs = kClockLimitMs);

public slots:
    void initQosManager(QString initData, QString userType);
    void addBePushedMsg(QString msgHeaderType, QJsonObject msgData);
    void writeMsgToLocalBuffer(QString msgHeaderType, QJsonObject msgData);
    qlonglong getTimeDifference();
    bool getIsChangeChannel();
    void setChangeChannelValue(bool isChangeChannels);
    QString makeJoinMicActionId();
    QString getJoinMicActionId();
    QString getH5NeedBasicData();

public:
    QString getPushMsg(const QString &msgHeaderType, const QJsonObject &msgData);

signals:
    // The clock query ended; measured is false when the offset stays 0.
    void clockQueried(bool measured);

private:
    void onClockReply(QNetworkReply *reply);

    qint64 m_timeDifference = 0;
    bool m_changeChannel = false;
    QString m_joinMicActionId = QStringLiteral("123456");
    QNetworkAccessManager m_clockNetwork;
};
