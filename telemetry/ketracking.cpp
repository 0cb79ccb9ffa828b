/*
 * Sends tracking events to one process-wide sink, or logs them as compact JSON under lcTelemetry
 * while no sink is set.
 */
#include "ketracking.h"

#include "ketelemetrylog.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace KeTracking {
namespace {
Sink &sink()
{
    // A function-local static, so the sink exists at the first call from anywhere.
    static Sink s;
    return s;
}
} // namespace

void record(const QString &event, const QVariantMap &fields)
{
    if (sink()) {
        sink()(event, fields);
        return;
    }
    qCDebug(lcTelemetry).noquote() << "KeTracking::record" << event
                                   << QJsonDocument(QJsonObject::fromVariantMap(fields)).toJson(QJsonDocument::Compact);
}

void setSink(Sink s)
{
    // An empty std::function makes record() fall back to logging.
    sink() = std::move(s);
}

} // namespace KeTracking
