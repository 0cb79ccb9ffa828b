#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>

// Quality-of-service events of the client ("appLanuch", "switchIdentity", ...).
// Until the reporter is attached, events are only logged.
namespace KeQosEvents {

void send(const QString &event, const QJsonObject &fields);

using Sink = std::function<void(const QString &event, const QJsonObject &fields)>;
// Where events go; an empty sink restores the log-only default.
void setSink(Sink sink);

} // namespace KeQosEvents
