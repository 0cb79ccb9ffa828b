#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class KeHttpClient;
class KeLessonPlayback;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Entering lessons and starting the lesson programs: the one-to-one entry
// (enter request, classroom server, launch file, classroom program), the
// live-room launches by "appurl://?" argument, the courseware view, the
// playback (KeLessonPlayback) and the evaluation. KeLessonManagerAdapter is its face
// to the UI; the signals here are the adapter's.
class KeLessonLauncher : public QObject
{
    Q_OBJECT
public:
    KeLessonLauncher(KeHttpClient *http, QObject *parent = nullptr);
    ~KeLessonLauncher() override;

    // The lesson the UI is entering, for the quality reports.
    void setLessonFields(const QString &lessonType, const QString &planStart, const QString &planEnd);

    // Time limits in milliseconds (20000, 20000 and 5000 unless changed).
    void setTimeouts(int enterMs, int serverMs, int startMs = 5000);
    // Where the lesson programs are; the client's own folder unless changed.
    void setProgramDir(const QString &dir) { m_programDir = dir; }
    QString programDir() const;
    // Whether the system reports a network; tests replace it.
    void setNetworkCheck(std::function<bool()> check) { m_online = std::move(check); }

    void runClassRoom(const QJsonObject &roomData);
    void runPlayer(const QJsonObject &roomData);
    void runCourse(const QJsonObject &roomData);
    void getLookCourse(const QJsonObject &lessonInfo);
    void getEnterClass(const QString &lessonId, int interNetGrade);
    void getRepeatPlayer(const QJsonObject &lessonInfo);
    int getLessonComment(const QString &lessonId);
    void setSendEvaluateContent(int currentLessonId, int questionIdOne, int valueOne, int questionIdTwo, int valueTwo);

    void getEnterClassresult(QNetworkReply *reply);
    void enterClassTimerOut();
    void getCloudServerIpTimeOut();
    void getRecorderresult(QNetworkReply *reply);
    void getSendEvaluateresult(QNetworkReply *reply);
    void sendEvaluateTimerOut();

    // Process-wide: the last enter request was refused by the service.
    static bool lastEnterFailed();
    static void setLastEnterFailed(bool failed);

    // "id#是;id#否" of two answers (1 = 是, 0 = 否), ids sorted as text.
    static QString evaluationAnswers(int questionIdOne, int valueOne, int questionIdTwo, int valueTwo);

    static QString enterFailedText();

signals:
    void lessonlistRenewSignal();
    void setDownValue(int min, int max);
    void downloadChanged(int currentValue);
    void downloadFinished();
    void requestTimerOut();
    void showEnterRoomStatusTips(QString statusText);
    void hideEnterClassRoomItem();
    void sigRepeatPlayer();
    void sigMessageBoxInfo(QString strMsg);
    void sigLessonRefresh();

private:
    QNetworkAccessManager *network();
    QJsonObject lessonFields(const QString &apiName) const;
    void reportFinished(const QString &apiName, int errType, const QString &errMsg);
    // A failure of the entry: reported, the UI told, and entering open again.
    void failEntry(const QString &apiName, int errType, const QString &errMsg);
    void resolveServer(quint64 attempt);
    void writeLaunch(const QString &address, const QString &port, const QString &udpPort);
    // launchFile, when given, is removed once the program has ended.
    bool startProgram(const QString &image, const QStringList &arguments, bool watched, QString *error,
        const QString &launchFile = QString());

    KeHttpClient *m_http;
    KeLessonPlayback *m_playback;
    QNetworkAccessManager *m_network = nullptr;
    QString m_lessonType;
    QString m_planStart;
    QString m_planEnd;
    QString m_currentLessonId;
    QJsonObject m_enterAnswer;
    QString m_serverAddress;
    QString m_serverPort;
    QString m_serverUdpPort;

    QTimer m_enterTimer;
    QTimer m_serverTimer;
    int m_startMs = 5000;
    QPointer<QNetworkReply> m_enterReply;
    bool m_enterTimedOut = false;
    bool m_serverTimedOut = false;
    quint64 m_attempt = 0;
    QString m_programDir;
    std::function<bool()> m_online;
};
