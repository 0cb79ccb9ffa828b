#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>

// Tracking events of the client ("clickEnterRoom", ...). Until the pingback
// recorder is attached, events are only logged.
namespace KeTracking {

void record(const QString &event, const QVariantMap &fields);

using Sink = std::function<void(const QString &event, const QVariantMap &fields)>;
// Where events go; an empty sink restores the log-only default.
void setSink(Sink sink);

} // namespace KeTracking
