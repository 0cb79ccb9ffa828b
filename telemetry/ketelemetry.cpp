/*
 * Connects the client's two event seams to the reporters. Quality events go, by routeOf, either to
 * the student collector or to the tracking records. Tracking events become pingback click records.
 * install() initialises both managers for "stu" with no lesson and names the product before it
 * sets the sinks, so events sent before install() reach neither reporter.
 */
#include "ketelemetry.h"

#include "kepingbackmanager.h"
#include "keqosevents.h"
#include "keqosmanager.h"
#include "keqosmanagerforstum.h"
#include "keqosmessage.h"
#include "ketracking.h"

namespace KeTelemetry {
namespace {
// The record type passed with every tracking record.
constexpr int kClick = 1;
}

Route routeOf(const QString &event)
{
    // A name known to both tables goes to Record, so KeQosManager's table takes precedence.
    return KeQosMessage::isKnown(event) && !KeQosManager::isKnown(event) ? Route::QosMessage : Route::Record;
}

void install(const QString &appVersion, std::function<QString()> userId)
{
    KeQosManager::instance()->init(QString(), QStringLiteral("stu"));
    KeQosManagerForStuM::instance()->initQosManager(QString(), QStringLiteral("stu"));
    kelopingback::PingbackManager *records = kelopingback::PingbackManager::instance();
    records->setProductInfo(QStringLiteral("XQONLINE"), QStringLiteral("XQOnlineApp"), appVersion);
    records->setUserInfo(QString(), QStringLiteral("STU"));

    // Refreshes the user id just before each record, so records made after sign-in carry it. An
    // empty userId function leaves the empty id set above.
    const auto currentUser = [records, userId] {
        if (userId)
            records->setUserInfo(userId(), QStringLiteral("STU"));
    };
    KeQosEvents::setSink([currentUser](const QString &event, const QJsonObject &fields) {
        if (routeOf(event) == Route::QosMessage) {
            KeQosManagerForStuM::instance()->addBePushedMsg(event, fields);
            return;
        }
        // Only the record path refreshes the user; collector messages skip it.
        currentUser();
        KeQosManager::instance()->reportEvent(event, fields);
    });
    KeTracking::setSink([currentUser, records](const QString &event, const QVariantMap &fields) {
        currentUser();
        QMap<QString, QString> extra;
        // Every field is flattened to text with QVariant::toString; values it cannot turn into
        // text become "".
        for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
            extra.insert(it.key(), it.value().toString());
        records->postRecord(event, kClick, extra);
    });
}

} // namespace KeTelemetry
