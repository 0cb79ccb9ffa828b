/*
 * Routes QoS events to one replaceable std::function sink held in a function-local static; with no
 * sink set, send only writes the event and its fields to the telemetry log category.
 */
#include "keqosevents.h"

#include "ketelemetrylog.h"

#include <QDebug>
#include <QJsonDocument>

namespace KeQosEvents {
namespace {
Sink &sink()
{
    static Sink s;
    return s;
}
} // namespace

void send(const QString &event, const QJsonObject &fields)
{
    if (sink()) {
        sink()(event, fields);
        return;
    }
    qCDebug(lcTelemetry).noquote() << "KeQosEvents::send" << event
                                   << QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

void setSink(Sink s)
{
    sink() = std::move(s);
}

} // namespace KeQosEvents
