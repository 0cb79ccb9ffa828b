#pragma once

#include "kelessonlauncher.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class KeHttpClient;
struct KeAccountState;
class QNetworkAccessManager;
class QNetworkReply;

// The one-to-one entry: the enter request, the classroom server's address
// (from the service, through the resolver or from the last one used), the
// launch file and the classroom program. Every step waits for its answer
// without blocking: the next step starts when the answer comes.
class KeLessonEntry : public QObject
{
    Q_OBJECT
public:
    // The account is read at each step; it must outlive the entry.
    KeLessonEntry(KeHttpClient *http, const KeAccountState &account, KeLessonLauncher::Starter starter,
        QObject *parent = nullptr);
    ~KeLessonEntry() override;

    void setLessonFields(const QString &lessonType, const QString &planStart, const QString &planEnd);
    void setTimeouts(int enterMs, int serverMs);
    void setNetworkCheck(std::function<bool()> check) { m_online = std::move(check); }

    void getEnterClass(const QString &lessonId, int interNetGrade);
    void getEnterClassresult(QNetworkReply *reply);
    void enterClassTimerOut();
    void getCloudServerIpTimeOut();

    // Process-wide: the last enter request was refused by the service.
    static bool lastEnterFailed();
    static void setLastEnterFailed(bool failed);

signals:
    void lessonlistRenewSignal();
    void downloadFinished();
    void requestTimerOut();
    void showEnterRoomStatusTips(QString statusText);
    void hideEnterClassRoomItem();
    void sigMessageBoxInfo(QString strMsg);

private:
    QNetworkAccessManager *network();
    QJsonObject lessonFields(const QString &apiName) const;
    void reportFinished(const QString &apiName, int errType, const QString &errMsg);
    // A failure of the entry: reported, the UI told, and entering open again.
    void failEntry(const QString &apiName, int errType, const QString &errMsg);
    void resolveServer(quint64 attempt);
    void serverAnswered(quint64 attempt, const QByteArray &raw);
    void writeLaunch(const QString &address, const QString &port, const QString &udpPort);

    KeHttpClient *m_http;
    const KeAccountState &m_account;
    KeLessonLauncher::Starter m_start;
    QNetworkAccessManager *m_network = nullptr;
    QString m_lessonType;
    QString m_planStart;
    QString m_planEnd;
    QString m_currentLessonId;
    QJsonObject m_enterAnswer;

    QTimer m_enterTimer;
    QTimer m_serverTimer;
    QPointer<QNetworkReply> m_enterReply;
    bool m_enterTimedOut = false;
    bool m_serverTimedOut = false;
    quint64 m_attempt = 0;
    std::function<bool()> m_online;
};
