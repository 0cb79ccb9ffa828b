#pragma once

#include "ihandsupctrl.h"

// The hands-up plug-in: builds the hands-up messages for the host to send
// and raises the hands-up signals in the caller's thread.
class KeHandsUpManager : public IHandsUpCtrl
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IHandsUpCtrl_iid FILE "kehandsupmanager.json")
    Q_INTERFACES(IHandsUpCtrl)
public:
    explicit KeHandsUpManager(QObject *parent = nullptr);

    // Received messages are the host's to act on; nothing to do here.
    int handleMsgContent(const QJsonObject &content) override;
    int requestHandsUp(const QString &uid, const QString &groupId) override;
    int cancelHandsUp(const QString &uid, const QString &groupId) override;
    int handsUpEvent(const QString &userId, int operation) override;
    int operateHandsUp(const QString &uid, int groupId, int operation) override;
    int reserved1(const QString &text) override;
    int reserved2(const QString &text) override;

    // The "type" of a teacher's operation; "" for an unknown one.
    static QString operationType(int operation);

private:
    void sendMessage(int groupId, const QString &uid, const QString &type);
};
