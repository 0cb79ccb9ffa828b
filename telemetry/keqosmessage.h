#pragma once

#include <QJsonObject>
#include <QString>

// The collector's messages: {"msgType", "data"}, where "data" is the basic
// data of the run with the event's own members put in, and "actionTime" the
// server-aligned moment of the action.
namespace KeQosMessage {

struct Sources
{
    QJsonObject basicData;
    QJsonObject lessonData;
    QJsonObject userData;
};

// True when the event has a row of its own in the message table.
bool isKnown(const QString &event);
// The message of an event; actionTime in milliseconds since 1970.
QJsonObject build(const QString &event, const QJsonObject &eventData, const Sources &sources, qint64 actionTime);

// A JSON value as text: numbers in decimal, absent values empty.
QString text(const QJsonValue &value);

} // namespace KeQosMessage
