/*
 * Runs the client's start-up steps as thin wrappers that main() calls one after another, most of
 * them going to process-wide instances: the account manager, the HTTP client, the debug log, the
 * process values and the account state. Creating the account manager has to come before the
 * version check and before reading the saved login record, since both ask that manager.
 * initDebugLog takes one snapshot of debugLogUpload(), so the token and upload name it holds are
 * those current when it runs. publishContext exposes the process values' links and flags, the
 * version answer and the saved login record to the first QML document under fixed property names.
 */
#include "kestartup.h"

#include "keaccountmanager.h"
#include "keaccountmanageradapter.h"
#include "keaccountstate.h"
#include "kehttpclient.h"
#include "kelaunchfiles.h"
#include "kelessonmanageradapter.h"
#include "kemassgeremindmanager.h"
#include "keminilessonmanager.h"
#include "keprocessvalues.h"
#include "keservicehosts.h"

#include <checkstypes.h>
#include <crashhandler.h>
#include <debuglog.h>
#include <keqosevents.h>
#include <kestalefiles.h>
#include <ketelemetry.h>

#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTextLayout>

namespace KeStartup {

void registerTypes()
{
    // Each type is registered under a module URI equal to its own name, at version 1.0, so QML
    // imports it as, for example, "import KeAccountManagerAdapter 1.0".
    qmlRegisterType<KeAccountManagerAdapter>("KeAccountManagerAdapter", 1, 0, "KeAccountManagerAdapter");
    qmlRegisterType<KeMassgeRemindManager>("KeMassgeRemindManager", 1, 0, "KeMassgeRemindManager");
    qmlRegisterType<KeLessonManagerAdapter>("KeLessonManagerAdapter", 1, 0, "KeLessonManagerAdapter");
    qmlRegisterType<KeMiniLessonManager>("KeMiniLessonManager", 1, 0, "KeMiniLessonManager");
    KeChecks::registerTypes();
}

void initTelemetry()
{
    // The user id is handed over as a lambda, and each call of it reads keAccountState() anew, so
    // it returns whichever id is current at that moment rather than the one present at
    // installation.
    KeTelemetry::install(KeProcessValues::appVersion(), [] { return keAccountState().userId; });
}

void createAccountManager()
{
    // instance() creates the manager on its first call, so the record path below is known only
    // after this line.
    KeAccountManager *accounts = KeAccountManager::instance();
    // What a kill during an earlier write left: the saved record's copy holds
    // the password, the launch files' copies the token.
    KeStaleFiles::removeSaveLeftovers(QFileInfo(accounts->recordPath()).absolutePath(), { QStringLiteral("Qutt.dll") });
    // Both clean-ups use the default age of 60 seconds, so a temporary written within the last
    // minute is left alone.
    KeStaleFiles::removeSaveLeftovers(KeLaunchFiles::tempDir(), KeLaunchFiles::tempFileNames());
}

QJsonObject checkVersion()
{
    return KeAccountManager::instance()->checkVersion();
}

QJsonArray savedLoginRecord()
{
    return KeAccountManager::instance()->getUserLoginInfo();
}

DebugLogUpload debugLogUpload()
{
    DebugLogUpload values;
    // A log-upload host named by the run configuration takes the uploads;
    // otherwise they go to the API base address.
    const QString logHost = KeServiceHosts::configuredHost(KeServiceHosts::LogUpload);
    values.address = (logHost.isEmpty() ? KeHttpClient::instance()->baseUrl() : QStringLiteral("http://") + logHost)
        + QStringLiteral("/log/logUpload");
    values.apiVersion = KeProcessValues::apiVersion();
    values.appVersion = KeProcessValues::appVersion();
    values.token = keAccountState().token;
    // The upload name is derived from the login name, the user's documents folder and the current
    // local time.
    values.lessonId = DebugLog::doGetLessonID(keAccountState().loginName,
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDateTime::currentDateTime());
    return values;
}

void initDebugLog(const QString &exeFileName)
{
    Q_UNUSED(exeFileName) // the process values hold it, with the path
    DebugLog *log = DebugLog::instance();
    // The upload values are set before open(), so they are already in place when the log opens.
    log->setUploadValues(debugLogUpload());
    log->open(keProcessValues().exePath);
    log->installMessageHandler();
}

void installCrashHandler()
{
    KeCrashHandler::install();
}

void finishDebugLog(int ms)
{
    // Blocks for at most ms milliseconds; main() passes 25000.
    DebugLog::instance()->waitForUploads(ms);
}

void locate()
{
    KeAccountManager::instance()->locate();
}

void reportLaunch(qint64 seconds)
{
    // The seconds are sent as decimal text, so a launch of 3 s sends "time": "3".
    KeQosEvents::send(QStringLiteral("appLanuch"),
        QJsonObject { { QStringLiteral("appVersion"), KeProcessValues::appVersion() },
            { QStringLiteral("time"), QString::number(seconds) } });
}

QString uiFontFamily()
{
    return QStringLiteral("Noto Sans CJK SC");
}

void openUiFont()
{
    // Lays out the line once in regular and once in bold, so both weights are opened.
    for (const bool bold : { false, true }) {
        QFont font = QGuiApplication::font();
        font.setBold(bold);
        font.setPixelSize(15);
        // The sample text mixes CJK and Latin characters, so glyphs and shaping for both scripts
        // are loaded.
        QTextLayout layout(QStringLiteral("欢迎登录 Login"), font);
        layout.beginLayout();
        // The laid-out line is thrown away; only the loading that layout triggers matters.
        layout.createLine();
        layout.endLayout();
    }
}

void publishContext(QQmlContext *context, const QJsonObject &version)
{
    const KeProcessValues &values = keProcessValues();
    // A key missing from links yields a default-constructed, empty value, so the matching property
    // is empty rather than absent.
    const auto link = [&values](const char *key) {
        return values.links.value(QString::fromLatin1(key));
    };
    context->setContextProperty(QStringLiteral("isStageEnvironment"), values.stageEnvironment);
    // The QML names differ from the link keys; for example, URL_MiniClassHomePage comes from
    // "stu_miniClassMiniHome".
    context->setContextProperty(QStringLiteral("URL_ForgetPassword"), link("stu_ForgetPassword"));
    context->setContextProperty(QStringLiteral("URL_SignUp"), link("stu_SignUp"));
    context->setContextProperty(QStringLiteral("URL_LiveLesson"), link("stu_LiveLesson"));
    context->setContextProperty(QStringLiteral("URL_ClassroomReport"), link("stu_ClassroomReport"));
    context->setContextProperty(QStringLiteral("URL_Plan"), link("stu_Plan"));
    context->setContextProperty(QStringLiteral("URL_SqReport"), link("stu_SqReport"));
    context->setContextProperty(QStringLiteral("URL_MyLive"), link("stu_MyLive"));
    context->setContextProperty(QStringLiteral("URL_MiniClassOrderList"), link("stu_miniClassOrderList"));
    context->setContextProperty(QStringLiteral("URL_MiniClassHomePage"), link("stu_miniClassMiniHome"));
    context->setContextProperty(QStringLiteral("version"), version);
    context->setContextProperty(QStringLiteral("appversion"), KeProcessValues::appVersion());
    // Reads the saved record from the account manager again, so createAccountManager() must
    // already have run.
    context->setContextProperty(QStringLiteral("userInfo"), savedLoginRecord());
    context->setContextProperty(QStringLiteral("userType"), QString::fromLatin1(KeProcessValues::kUserKind));
}

} // namespace KeStartup
