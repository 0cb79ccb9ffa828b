#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class KeHttpClient;
class QTimer;

// The student's reminders (UI type KeMassgeRemindManager 1.0): pages of the
// list, a poll for new ones every five minutes, marking them read; and the
// UI's door to the run configuration's environment.
class KeMassgeRemindManager : public QObject
{
    Q_OBJECT
public:
    explicit KeMassgeRemindManager(QObject *parent = nullptr);
    KeMassgeRemindManager(KeHttpClient *http, QObject *parent);

    Q_INVOKABLE void getRemind(int type, int page);
    Q_INVOKABLE void getNewRemind(int type, int page);
    Q_INVOKABLE void getRemindTag(QJsonArray idList);
    Q_INVOKABLE void getCurrentStage();
    Q_INVOKABLE void updateStage(int netType, QString stageInfo);

    // The poll interval, 300000 ms unless a test shortens it.
    void setPollInterval(int ms);
    int pollInterval() const;

signals:
    void requestTimerOut();
    void sigStageInfo(int netType, QString stageInfo);
    void remindChange(QJsonObject remindData);
    void remindNewChange(QJsonObject remindData);

public slots:
    void onSearchRmind();

private:
    void query(int type, int page, bool newOnly);

    KeHttpClient *m_http;
    QTimer *m_poll;
};
