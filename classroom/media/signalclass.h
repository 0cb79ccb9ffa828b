#pragma once

#include <QObject>

// Hands way-B callbacks, which arrive on the SDK's own thread, to the UI
// thread. sigEventLoop() is raised for every callback; sigWayBDone names the
// wait the callback belongs to, so that a late answer to an earlier request
// never ends a later wait.
class SignalClass : public QObject
{
    Q_OBJECT
public:
    enum Kind { CreateRoom = 1, QuitRoom, Login, Logout };
    Q_ENUM(Kind)

    static SignalClass *instance();

    // Called from any thread.
    void complete(quint64 waitId, int kind, bool ok, int code);

signals:
    void sigEventLoop();
    void sigWayBDone(quint64 waitId, int kind, bool ok, int code);

private:
    SignalClass() = default;
};
