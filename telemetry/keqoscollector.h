#pragma once

#include "kedevicefacts.h"

#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>

#include <deque>

class QNetworkReply;

// The queue of messages to the QoS collector: one JSON POST at a time, the
// next one a push interval after the last answer. Both QoS reporters run one.
class KeQosCollector : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString configDir; // "Dezed.dll" and "crash.dll"; empty: the application directory
        QString pushUrl; // empty: the configured collector
        int pushIntervalMs = 200;
        int maxSends = 5; // sends of one message before it is given up
        int notFoundLimit = 20; // 404 answers after which nothing is sent or queued any more
    };

    // How the collector's refusals are met.
    struct Policy
    {
        const char *logName; // "KeQosManagerForStuM"
        bool requeueRefused; // an answer other than "success" sends the message again
        bool requeueNotFound; // a 404 sends it again
        bool skipIdentical; // a message queued again is left out when its text is queued already
    };

    ~KeQosCollector() override;

    QString pushUrl() const { return m_pushUrl; }
    int queuedCount() const { return int(m_queue.size()); }
    bool isStopped() const { return m_stopped; }
    int notFoundCount() const { return m_notFound; }
    QJsonObject basicData() const { return m_basicData; }
    QJsonObject lessonData() const { return m_lessonData; }
    QJsonObject userData() const { return m_userData; }
    QString userType() const { return m_userType; }

public slots:
    void checkPushMsgToServe();
    void onPushMsgToServerReply(QNetworkReply *reply);

signals:
    // An answer to a message was handled (sent, dropped or queued again).
    void messageAnswered();

protected:
    KeQosCollector(const Policy &policy, const Options &options, QObject *parent);

    // Push address, device facts, the local buffer's message, user kind,
    // lesson and user data, basic data. Returns the number of "###" pieces.
    int initCollector(const QString &initData, const QString &userType);
    // Appends a message text; false when it is not JSON, already queued
    // (with checkIdentical) or the collector has stopped.
    bool enqueue(const QString &text, bool checkIdentical);
    QString bufferPath() const;
    const KeDeviceFacts &facts() const { return m_facts; }
    const Options &options() const { return m_options; }

private:
    struct Entry
    {
        QString text;
        int sends = 0;
    };
    QString configuredPushUrl() const;
    void requeueCurrent(bool checkIdentical);
    void take(const Entry &entry);
    void buildBasicData(const QJsonObject &lesson, const QJsonObject &user);

    Policy m_policy;
    Options m_options;
    QString m_pushUrl;
    KeDeviceFacts m_facts;
    QJsonObject m_lessonData;
    QJsonObject m_userData;
    QJsonObject m_basicData;
    QString m_userType;
    std::deque<Entry> m_queue;
    QHash<QString, int> m_queuedTexts; // text -> how often it is queued
    Entry m_current;
    int m_notFound = 0;
    bool m_stopped = false;
    QTimer m_pushTimer;
    QNetworkAccessManager m_network;
};
