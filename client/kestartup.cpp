#include "kestartup.h"

#include "kehttpclient.h"
#include "keprocessvalues.h"

#include <checkstypes.h>

namespace KeStartup {

void registerTypes() { KeChecks::registerTypes(); }

void initTelemetry() {}

void createAccountManager() { KeHttpClient::instance(); }

QJsonObject checkVersion()
{
    return QJsonObject{{QStringLiteral("version"), KeProcessValues::appVersion()},
                       {QStringLiteral("update"), false},
                       {QStringLiteral("status"), 0}};
}

QJsonArray savedLoginRecord() { return QJsonArray(); }

void initDebugLog(const QString &exeFileName) { Q_UNUSED(exeFileName) }

void locate() {}

void reportLaunch(qint64 seconds) { Q_UNUSED(seconds) }

} // namespace KeStartup
