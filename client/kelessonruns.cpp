/*
 * Starts the lesson programs using the referenced account. runClassRoom, runPlayer and runCourse
 * each build one argument URL with KeLaunchArgs from the room data, the account's user id and
 * mini-class token and the app version, then pass it through runByUrl to the starter.
 * getLookCourse instead writes a courseware launch file and starts the view with that file's path.
 * Each start failure ends in the enter-failed message.
 */
#include "kelessonruns.h"

#include "keaccountstate.h"
#include "keclientlog.h"
#include "kelaunchargs.h"
#include "kelaunchfiles.h"
#include "keprocessvalues.h"

#include <keredact.h>
#include <ketracking.h>

#include <QDebug>
#include <QJsonDocument>

namespace {

QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

KeLessonRuns::KeLessonRuns(const KeAccountState &account, KeLessonLauncher::Starter starter, QObject *parent)
    : QObject(parent)
    , m_account(account)
    , m_start(std::move(starter))
{ }

void KeLessonRuns::runByUrl(const QString &image, const QString &url)
{
    QString why;
    // The URL is the only argument and no launch file is given; a failed start also asks the
    // lesson list to refresh.
    if (!m_start(image, { url }, true, &why, QString())) {
        emit sigMessageBoxInfo(KeLessonLauncher::enterFailedText());
        emit lessonlistRenewSignal();
    }
}

void KeLessonRuns::runClassRoom(const QJsonObject &roomData)
{
    // The tracking event is recorded only when roomId is present, under the name lessonId.
    if (roomData.contains(QStringLiteral("roomId")))
        KeTracking::record(QStringLiteral("clickEnterRoom"),
            QVariantMap { { QStringLiteral("lessonId"), roomData.value(QStringLiteral("roomId")).toVariant() } });
    // The room data is passed through KeRedact before it is logged.
    qDebug().noquote() << "KeLessonManagerAdapter::runClassRoom" << KeRedact::text(compact(roomData));
    const QString url = KeLaunchArgs::classRoomUrl(
        roomData, { m_account.userId, m_account.miniClassToken, KeProcessValues::appVersion() });
    runByUrl(QStringLiteral("skyclass.exe"), url);
}

void KeLessonRuns::runPlayer(const QJsonObject &roomData)
{
    const QString url = KeLaunchArgs::playerUrl(
        roomData, { m_account.userId, m_account.miniClassToken, KeProcessValues::appVersion() });
    runByUrl(QStringLiteral("rewindo.exe"), url);
}

void KeLessonRuns::runCourse(const QJsonObject &roomData)
{
    qDebug().noquote() << "KeLessonManagerAdapter::runCourse" << KeRedact::text(compact(roomData));
    const QString url = KeLaunchArgs::courseUrl(
        roomData, { m_account.userId, m_account.miniClassToken, KeProcessValues::appVersion() });
    runByUrl(QStringLiteral("docpeek.exe"), url);
}

// ---------------------------------------------------------------- courseware view

void KeLessonRuns::getLookCourse(const QJsonObject &lessonInfo)
{
    KeLaunchFiles::CoursewareValues values;
    // The hash, as in the classroom launch file: the typed password stays off the disk.
    values.passwordHash = m_account.passwordHash;
    values.apiVersion = QStringLiteral("5.0");
    values.appVersion = KeProcessValues::appVersion();
    values.deviceInfo = m_account.deviceDescription;
    values.userId = m_account.userId;
    values.token = m_account.token;
    // Both values go through QVariant, so numbers and numeric text are accepted and a missing
    // member gives 0.
    values.lessonId = lessonInfo.value(QStringLiteral("lessonId")).toVariant().toLongLong();
    values.lessonStatus = lessonInfo.value(QStringLiteral("lessonStatus")).toVariant().toInt();
    values.userName = m_account.loginName;
    const QString path = KeLaunchFiles::coursewareFilePath();
    // The launch file is written before the start, and a failed write starts nothing.
    if (!KeLaunchFiles::writeFile(path, KeLaunchFiles::coursewareFile(values))) {
        qCWarning(lcClient).noquote() << "KeLessonManagerAdapter::getLookCourse cannot write" << path;
        emit sigMessageBoxInfo(KeLessonLauncher::enterFailedText());
        return;
    }
    QString why;
    // No arguments and false as the flag, where runByUrl passes true; the launch file path goes as
    // the last parameter.
    if (!m_start(QStringLiteral("roomviewOld.exe"), {}, false, &why, path))
        emit sigMessageBoxInfo(KeLessonLauncher::enterFailedText());
}
