#pragma once

#include "kelessonlauncher.h"

#include <QJsonObject>
#include <QObject>

struct KeAccountState;

// The lesson programs started by argument: the live room ("appurl://?"), the
// player, the courseware program, and the courseware view (by launch file).
class KeLessonRuns : public QObject
{
    Q_OBJECT
public:
    // The account is read at each launch; it must outlive the runs.
    KeLessonRuns(const KeAccountState &account, KeLessonLauncher::Starter starter, QObject *parent = nullptr);

    void runClassRoom(const QJsonObject &roomData);
    void runPlayer(const QJsonObject &roomData);
    void runCourse(const QJsonObject &roomData);
    void getLookCourse(const QJsonObject &lessonInfo);

signals:
    void lessonlistRenewSignal();
    void sigMessageBoxInfo(QString strMsg);

private:
    void runByUrl(const QString &image, const QString &url);

    const KeAccountState &m_account;
    KeLessonLauncher::Starter m_start;
};
