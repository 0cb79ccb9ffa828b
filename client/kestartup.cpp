#include "kestartup.h"

#include "keaccountmanager.h"
#include "keaccountmanageradapter.h"
#include "keaccountstate.h"
#include "kehttpclient.h"
#include "kelessonmanageradapter.h"
#include "kemassgeremindmanager.h"
#include "keprocessvalues.h"

#include <checkstypes.h>
#include <keqosevents.h>
#include <ketelemetry.h>

#include <QQmlEngine>

namespace KeStartup {

void registerTypes()
{
    qmlRegisterType<KeAccountManagerAdapter>("KeAccountManagerAdapter", 1, 0, "KeAccountManagerAdapter");
    qmlRegisterType<KeMassgeRemindManager>("KeMassgeRemindManager", 1, 0, "KeMassgeRemindManager");
    qmlRegisterType<KeLessonManagerAdapter>("KeLessonManagerAdapter", 1, 0, "KeLessonManagerAdapter");
    KeChecks::registerTypes();
}

void initTelemetry()
{
    KeTelemetry::install(KeProcessValues::appVersion(), [] { return keAccountState().userId; });
}

void createAccountManager() { KeAccountManager::instance(); }

QJsonObject checkVersion() { return KeAccountManager::instance()->checkVersion(); }

QJsonArray savedLoginRecord() { return KeAccountManager::instance()->getUserLoginInfo(); }

void initDebugLog(const QString &exeFileName) { Q_UNUSED(exeFileName) }

void locate() { KeAccountManager::instance()->locate(); }

void reportLaunch(qint64 seconds)
{
    KeQosEvents::send(QStringLiteral("appLanuch"),
                      QJsonObject{{QStringLiteral("appVersion"), KeProcessValues::appVersion()},
                                  {QStringLiteral("time"), QString::number(seconds)}});
}

} // namespace KeStartup
