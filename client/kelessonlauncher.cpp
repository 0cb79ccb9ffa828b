/*
 * Gathers the parts that enter lessons and start lesson programs, and gives each of them one
 * starter. That starter runs programs from programDir through KeChildPrograms within the start
 * limit. The constructor re-emits each part's signals as the launcher's own, and most public
 * methods hand their call straight to the part that owns it. When a watched program ends, the
 * lesson list is renewed. A classroom program that gave up with the failure exit code also shows
 * the student its reason.
 */
#include "kelessonlauncher.h"

#include "kechildprograms.h"
#include "keclientlog.h"
#include "kelessonentry.h"
#include "kelessonevaluation.h"
#include "kelessonplayback.h"
#include "kelessonruns.h"
#include "keprocessvalues.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QPointer>

namespace {

// Any network at all besides loopback.
bool systemOnline()
{
    // Returns true at the first interface that is up, running, not loopback and has at least one
    // address. This is the default network check of the entry.
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        const auto flags = i.flags();
        if ((flags & QNetworkInterface::IsUp) && (flags & QNetworkInterface::IsRunning)
            && !(flags & QNetworkInterface::IsLoopBack) && !i.addressEntries().isEmpty())
            return true;
    }
    return false;
}

} // namespace

KeLessonLauncher::KeLessonLauncher(KeHttpClient *http, const KeAccountState &account, QObject *parent)
    : QObject(parent)
    , m_playback(new KeLessonPlayback(http, this))
{
    // Every part starts programs through this launcher. The lambda captures this, and the parts
    // are its children, so they end with it.
    const Starter starter = [this](const QString &image, const QStringList &arguments, bool watched, QString *error,
                                const QString &launchFile) {
        return startProgram(image, arguments, watched, error, launchFile);
    };
    m_entry = new KeLessonEntry(http, account, starter, this);
    m_runs = new KeLessonRuns(account, starter, this);
    m_evaluation = new KeLessonEvaluation(http, this);
    m_entry->setNetworkCheck(systemOnline);
    // Playback programs are always watched, get no launch file, and the reason for a failed start
    // is dropped.
    m_playback->setStarter([this](const QString &image, const QStringList &arguments) {
        QString why;
        return startProgram(image, arguments, true, &why);
    });
    using L = KeLessonLauncher;
    connect(m_playback, &KeLessonPlayback::setDownValue, this, &L::setDownValue);
    connect(m_playback, &KeLessonPlayback::downloadChanged, this, &L::downloadChanged);
    connect(m_playback, &KeLessonPlayback::downloadFinished, this, &L::downloadFinished);
    connect(m_playback, &KeLessonPlayback::sigRepeatPlayer, this, &L::sigRepeatPlayer);
    connect(m_playback, &KeLessonPlayback::sigMessageBoxInfo, this, &L::sigMessageBoxInfo);
    connect(m_entry, &KeLessonEntry::lessonlistRenewSignal, this, &L::lessonlistRenewSignal);
    connect(m_entry, &KeLessonEntry::downloadFinished, this, &L::downloadFinished);
    connect(m_entry, &KeLessonEntry::requestTimerOut, this, &L::requestTimerOut);
    connect(m_entry, &KeLessonEntry::showEnterRoomStatusTips, this, &L::showEnterRoomStatusTips);
    connect(m_entry, &KeLessonEntry::hideEnterClassRoomItem, this, &L::hideEnterClassRoomItem);
    connect(m_entry, &KeLessonEntry::sigMessageBoxInfo, this, &L::sigMessageBoxInfo);
    connect(m_runs, &KeLessonRuns::lessonlistRenewSignal, this, &L::lessonlistRenewSignal);
    connect(m_runs, &KeLessonRuns::sigMessageBoxInfo, this, &L::sigMessageBoxInfo);
    connect(m_evaluation, &KeLessonEvaluation::requestTimerOut, this, &L::requestTimerOut);
    connect(m_evaluation, &KeLessonEvaluation::sigLessonRefresh, this, &L::sigLessonRefresh);
}

KeLessonLauncher::~KeLessonLauncher() = default;

void KeLessonLauncher::setLessonFields(const QString &lessonType, const QString &planStart, const QString &planEnd)
{
    m_entry->setLessonFields(lessonType, planStart, planEnd);
}

// enterMs is also the limit for the evaluation and the playback, while serverMs reaches only the
// entry. startMs is kept for startProgram.
void KeLessonLauncher::setTimeouts(int enterMs, int serverMs, int startMs)
{
    m_entry->setTimeouts(enterMs, serverMs);
    m_evaluation->setTimeout(enterMs);
    m_startMs = startMs;
    m_playback->setTimeout(enterMs);
}

void KeLessonLauncher::setNetworkCheck(std::function<bool()> check)
{
    m_entry->setNetworkCheck(std::move(check));
}

// Order of choice: a folder that was set explicitly, then the folder of the process's exe path,
// then Qt's application directory.
QString KeLessonLauncher::programDir() const
{
    if (!m_programDir.isEmpty())
        return m_programDir;
    const QString exe = keProcessValues().exePath;
    return exe.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(exe).absolutePath();
}

bool KeLessonLauncher::lastEnterFailed()
{
    return KeLessonEntry::lastEnterFailed();
}
void KeLessonLauncher::setLastEnterFailed(bool failed)
{
    KeLessonEntry::setLastEnterFailed(failed);
}

QString KeLessonLauncher::enterFailedText()
{
    return QStringLiteral("进入教室失败，请稍后重试");
}

// The match is exact and case-sensitive, so "DuoRoom.exe" does not count.
bool KeLessonLauncher::isClassroomProgram(const QString &image)
{
    static const QStringList images { QStringLiteral("duoroom.exe"), QStringLiteral("auditroom.exe"),
        QStringLiteral("minduoroom.exe"), QStringLiteral("minauditroom.exe"), QStringLiteral("skyclass.exe") };
    return images.contains(image);
}

// For example, the reason "no camera" gives "进入教室失败：no camera", and an empty reason gives the
// general text.
QString KeLessonLauncher::classroomFailedText(const QString &reason)
{
    return reason.isEmpty() ? enterFailedText() : QStringLiteral("进入教室失败：") + reason;
}

QString KeLessonLauncher::evaluationAnswers(int questionIdOne, int valueOne, int questionIdTwo, int valueTwo)
{
    return KeLessonEvaluation::evaluationAnswers(questionIdOne, valueOne, questionIdTwo, valueTwo);
}

bool KeLessonLauncher::startProgram(
    const QString &image, const QStringList &arguments, bool watched, QString *error, const QString &launchFile)
{
    // The ending callback can arrive after the launcher is destroyed. The guarded pointer makes it
    // do nothing in that case.
    QPointer<KeLessonLauncher> self(this);
    return KeChildPrograms::instance()->startWithLaunchFile(
        programDir(), image, arguments, m_startMs, launchFile,
        [self, watched, image](const KeChildPrograms::Ending &ending) {
            if (!watched || !self)
                return;
            // Only a normal exit with the failure exit code counts as giving up. A crash or any
            // other code only renews the list.
            if (isClassroomProgram(image) && !ending.crashed && ending.exitCode == KeChildPrograms::kFailureExitCode) {
                qCWarning(lcClient).noquote() << "KeLessonLauncher:" << image << "gave up:" << ending.lastErrorLine;
                emit self->sigMessageBoxInfo(classroomFailedText(ending.lastErrorLine));
            }
            // Every watched ending renews the lesson list, whether or not the program gave up.
            emit self->lessonlistRenewSignal();
        },
        error);
}

// ---------------------------------------------------------------- forwarded to the parts

void KeLessonLauncher::runClassRoom(const QJsonObject &roomData)
{
    // This call and the ones below it pass their arguments unchanged to the part that owns the
    // work.
    m_runs->runClassRoom(roomData);
}
void KeLessonLauncher::runPlayer(const QJsonObject &roomData)
{
    m_runs->runPlayer(roomData);
}
void KeLessonLauncher::runCourse(const QJsonObject &roomData)
{
    m_runs->runCourse(roomData);
}
void KeLessonLauncher::getLookCourse(const QJsonObject &lessonInfo)
{
    m_runs->getLookCourse(lessonInfo);
}
void KeLessonLauncher::getEnterClass(const QString &lessonId, int interNetGrade)
{
    m_entry->getEnterClass(lessonId, interNetGrade);
}
void KeLessonLauncher::getEnterClassresult(QNetworkReply *reply)
{
    m_entry->getEnterClassresult(reply);
}
void KeLessonLauncher::enterClassTimerOut()
{
    m_entry->enterClassTimerOut();
}
void KeLessonLauncher::getCloudServerIpTimeOut()
{
    m_entry->getCloudServerIpTimeOut();
}
void KeLessonLauncher::getRepeatPlayer(const QJsonObject &lessonInfo)
{
    m_playback->getRepeatPlayer(lessonInfo);
}
void KeLessonLauncher::getRecorderresult(QNetworkReply *reply)
{
    m_playback->getRecorderresult(reply);
}
int KeLessonLauncher::getLessonComment(const QString &lessonId)
{
    return m_evaluation->getLessonComment(lessonId);
}
void KeLessonLauncher::setSendEvaluateContent(
    int currentLessonId, int questionIdOne, int valueOne, int questionIdTwo, int valueTwo)
{
    m_evaluation->setSendEvaluateContent(currentLessonId, questionIdOne, valueOne, questionIdTwo, valueTwo);
}
void KeLessonLauncher::getSendEvaluateresult(QNetworkReply *reply)
{
    m_evaluation->getSendEvaluateresult(reply);
}
void KeLessonLauncher::sendEvaluateTimerOut()
{
    m_evaluation->sendEvaluateTimerOut();
}
