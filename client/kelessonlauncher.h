#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class KeHttpClient;
struct KeAccountState;
class KeLessonEntry;
class KeLessonEvaluation;
class KeLessonPlayback;
class KeLessonRuns;
class QNetworkReply;

// Entering lessons and starting the lesson programs, in one place for the UI:
// the one-to-one entry (KeLessonEntry), the launches by argument and the
// courseware view (KeLessonRuns), the playback (KeLessonPlayback) and the
// evaluation (KeLessonEvaluation). It starts the programs for all of them.
// KeLessonManagerAdapter is its face to the UI; the signals here are the adapter's.
class KeLessonLauncher : public QObject
{
    Q_OBJECT
public:
    // Starts a lesson program of the program folder; launchFile, when given,
    // is removed once the program has ended (or at once when it cannot start). False with the reason in error.
    using Starter = std::function<bool(
        const QString &image, const QStringList &arguments, bool watched, QString *error, const QString &launchFile)>;

    // The account (read at each entry and launch) must outlive the launcher.
    KeLessonLauncher(KeHttpClient *http, const KeAccountState &account, QObject *parent = nullptr);
    ~KeLessonLauncher() override;

    // The lesson the UI is entering, for the quality reports.
    void setLessonFields(const QString &lessonType, const QString &planStart, const QString &planEnd);

    // Time limits in milliseconds (20000, 20000 and 5000 unless changed).
    void setTimeouts(int enterMs, int serverMs, int startMs = 5000);
    // Where the lesson programs are; the client's own folder unless changed.
    void setProgramDir(const QString &dir) { m_programDir = dir; }
    QString programDir() const;
    // Whether the system reports a network; tests replace it.
    void setNetworkCheck(std::function<bool()> check);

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
    // The classroom programs that say why they could not hold a lesson
    // ("duoroom.exe", "auditroom.exe", "minduoroom.exe", "minauditroom.exe", "skyclass.exe").
    static bool isClassroomProgram(const QString &image);
    // What the student reads when a classroom program gave up: its reason,
    // or the general text when it gave none.
    static QString classroomFailedText(const QString &reason);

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
    // launchFile, when given, is removed once the program has ended.
    bool startProgram(const QString &image, const QStringList &arguments, bool watched, QString *error,
        const QString &launchFile = QString());

    KeLessonPlayback *m_playback;
    KeLessonEntry *m_entry;
    KeLessonRuns *m_runs;
    KeLessonEvaluation *m_evaluation;
    int m_startMs = 5000;
    QString m_programDir;
};
