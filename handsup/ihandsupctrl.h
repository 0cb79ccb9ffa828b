#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#define IHandsUpCtrl_iid "org.qt-project.Qt.Plugin.IHandsUpCtrl/1.0"

// What a host needs of the hands-up plug-in. The plug-in turns hands-up
// actions into small JSON messages (sigMsgContent) that the host sends to the
// room, and relays hands-up events to the host's UI; it keeps no state.
// Obtain it with qobject_cast<IHandsUpCtrl *>(loader.instance()). A host that
// does not build this header's meta-object connects by signature
// (SIGNAL(sigMsgContent(QJsonObject))).
class IHandsUpCtrl : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The order of these operations is the plug-in's binary interface.
    // Each returns 0.
    virtual int handleMsgContent(const QJsonObject &content) = 0;
    virtual int requestHandsUp(const QString &uid, const QString &groupId) = 0;
    virtual int cancelHandsUp(const QString &uid, const QString &groupId) = 0;
    virtual int handsUpEvent(const QString &userId, int operation) = 0;
    virtual int operateHandsUp(const QString &uid, int groupId, int operation) = 0;
    // Two slots kept free in the table; this plug-in gives them no effect.
    virtual int reserved1(const QString &text) = 0;
    virtual int reserved2(const QString &text) = 0;

signals:
    void sigHandsUpEvent(const QString &userId, int operation);
    void sigUpdateUpStudentList(const QString &userId, int operation);
    void sigUpdateAllStudentList(const QString &userId, int state);
    void sigMsgContent(const QJsonObject &content);
};

Q_DECLARE_INTERFACE(IHandsUpCtrl, IHandsUpCtrl_iid)

// The hands-up message carried by sigMsgContent:
// {"groupId": integer, "uid": text, "type": one of the types below}.
namespace HandsUpMessage {

inline constexpr char GroupIdKey[] = "groupId";
inline constexpr char UidKey[] = "uid";
inline constexpr char TypeKey[] = "type";

// requestHandsUp and cancelHandsUp
inline constexpr char Request[] = "req";
inline constexpr char Cancel[] = "cancel";

// The teacher's operations of operateHandsUp; any other number gives the
// type "".
enum Operation { ForceUp = 1, ForceDown = 2, Agree = 3, Refused = 4 };
inline constexpr char ForceUpType[] = "forceUp";
inline constexpr char ForceDownType[] = "forceDown";
inline constexpr char AgreeType[] = "agree";
inline constexpr char RefusedType[] = "refused";

} // namespace HandsUpMessage
