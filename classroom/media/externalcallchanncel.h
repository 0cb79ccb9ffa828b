#pragma once

#include <QObject>
#include <QString>

#include <functional>

class OperationChannel;

// What the UI creates to reach the lesson's audio and video: each method
// passes on to the one controller, whose signals come back through here.
class ExternalCallChanncel : public QObject
{
    Q_OBJECT
    // The lesson's teacher, whose tile shows the frames of that uid.
    Q_PROPERTY(QString teacherId READ teacherId CONSTANT)
public:
    // channel: the controller (the process's one unless a test gives another).
    explicit ExternalCallChanncel(QObject *parent = nullptr);
    ExternalCallChanncel(OperationChannel *channel, QObject *parent);

    Q_INVOKABLE void initVideoChancel();
    Q_INVOKABLE void changeChanncel();
    Q_INVOKABLE void closeAudio(QString status);
    Q_INVOKABLE void closeVideo(QString status);
    Q_INVOKABLE void setStayInclassroom();
    Q_INVOKABLE void exitWayB();
    // Ends the program; its log goes to the log service on the way out.
    Q_INVOKABLE void closeAlllWidget();

    QString teacherId() const;

    // What closeAlllWidget() does (the program sets it; default: quit the event loop).
    static void setCloseHandler(std::function<void()> handler);

signals:
    void sigAudioVolumeIndication(uint uid, int totalVolume);
    void sigAisleFinished();
    void sigCreateClassroom();
    void createRoomFail();

private:
    // The controller, made on the first call that needs it.
    OperationChannel *channel();
    void attach(OperationChannel *channel);

    OperationChannel *m_channel = nullptr;
};
