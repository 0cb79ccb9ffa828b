#pragma once

#include <QObject>
#include <QString>

class KeHttpClient;
class QNetworkAccessManager;
class QNetworkReply;

// The evaluation of a lesson (two yes/no answers) and whether a lesson asks
// for one.
class KeLessonEvaluation : public QObject
{
    Q_OBJECT
public:
    explicit KeLessonEvaluation(KeHttpClient *http, QObject *parent = nullptr);

    // Limit of the evaluation request in milliseconds (20000 unless changed).
    void setTimeout(int ms) { m_timeoutMs = ms; }

    int getLessonComment(const QString &lessonId);
    void setSendEvaluateContent(int currentLessonId, int questionIdOne, int valueOne, int questionIdTwo, int valueTwo);
    void getSendEvaluateresult(QNetworkReply *reply);
    void sendEvaluateTimerOut();

    // "id#是;id#否" of two answers (1 = 是, 0 = 否), ids sorted as text.
    static QString evaluationAnswers(int questionIdOne, int valueOne, int questionIdTwo, int valueTwo);

signals:
    void requestTimerOut();
    void sigLessonRefresh();

private:
    QNetworkAccessManager *network();

    KeHttpClient *m_http;
    QNetworkAccessManager *m_network = nullptr;
    int m_timeoutMs = 20000;
};
