/*
 * Turns hands-up calls into messages and keeps no state: request, cancel and teacher operations
 * each build a groupId/uid/type object in sendMessage and emit it as sigMsgContent for the host to
 * send. handsUpEvent only re-emits its arguments as sigHandsUpEvent. Received content and the two
 * reserved calls do nothing, and every operation returns 0.
 */
#include "kehandsupmanager.h"

#include <QLatin1String>

KeHandsUpManager::KeHandsUpManager(QObject *parent)
    : IHandsUpCtrl(parent)
{ }

int KeHandsUpManager::handleMsgContent(const QJsonObject &)
{
    return 0;
}

int KeHandsUpManager::requestHandsUp(const QString &uid, const QString &groupId)
{
    // A group id that is not a number goes out as 0.
    sendMessage(groupId.toInt(), uid, QLatin1String(HandsUpMessage::Request));
    return 0;
}

int KeHandsUpManager::cancelHandsUp(const QString &uid, const QString &groupId)
{
    sendMessage(groupId.toInt(), uid, QLatin1String(HandsUpMessage::Cancel));
    return 0;
}

int KeHandsUpManager::handsUpEvent(const QString &userId, int operation)
{
    emit sigHandsUpEvent(userId, operation);
    return 0;
}

int KeHandsUpManager::operateHandsUp(const QString &uid, int groupId, int operation)
{
    // An unknown operation still sends a message, with an empty type; operateHandsUp(uid, 5, 9)
    // emits groupId 5 and type "".
    sendMessage(groupId, uid, operationType(operation));
    return 0;
}

int KeHandsUpManager::reserved1(const QString &)
{
    return 0;
}

int KeHandsUpManager::reserved2(const QString &)
{
    return 0;
}

QString KeHandsUpManager::operationType(int operation)
{
    switch (operation) {
    case HandsUpMessage::ForceUp:
        return QLatin1String(HandsUpMessage::ForceUpType);
    case HandsUpMessage::ForceDown:
        return QLatin1String(HandsUpMessage::ForceDownType);
    case HandsUpMessage::Agree:
        return QLatin1String(HandsUpMessage::AgreeType);
    case HandsUpMessage::Refused:
        return QLatin1String(HandsUpMessage::RefusedType);
    default:
        return QString();
    }
}

void KeHandsUpManager::sendMessage(int groupId, const QString &uid, const QString &type)
{
    QJsonObject message;
    // groupId goes out as a JSON number even where the caller passed it as text.
    message.insert(QLatin1String(HandsUpMessage::GroupIdKey), groupId);
    message.insert(QLatin1String(HandsUpMessage::UidKey), uid);
    message.insert(QLatin1String(HandsUpMessage::TypeKey), type);
    emit sigMsgContent(message);
}
