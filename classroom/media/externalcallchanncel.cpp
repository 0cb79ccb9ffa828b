/*
 * Forwards the UI's audio and video calls to the process's single OperationChannel and re-emits
 * four of its signals. An object made without a controller registers through whenCreated, so it
 * attaches when the controller is first made. channel() forces that creation on the first
 * forwarding call. Each forwarding call is a plain pass-through, so the ordering and waiting rules
 * are the controller's own.
 */
#include "externalcallchanncel.h"

#include "keroommedialog.h"

#include "operationchannel.h"

#include <studentdata.h>

#include <QCoreApplication>
#include <QDebug>

namespace {
// A function-local static, so there is one handler for the whole process, shared by every instance
// and built on first use.
std::function<void()> &closeHandler()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

ExternalCallChanncel::ExternalCallChanncel(QObject *parent)
    : QObject(parent)
{
    // Runs attach at once when the controller already exists, otherwise once when it is created;
    // `this` as context drops the wait if this object dies first.
    OperationChannel::whenCreated(this, [this](OperationChannel *channel) { attach(channel); });
}

ExternalCallChanncel::ExternalCallChanncel(OperationChannel *channel, QObject *parent)
    : QObject(parent)
{
    attach(channel);
}

OperationChannel *ExternalCallChanncel::channel()
{
    if (!m_channel)
        OperationChannel::instance(); // attaches through whenCreated()
    return m_channel;
}

void ExternalCallChanncel::attach(OperationChannel *channel)
{
    // Keeps the first controller only, so a later whenCreated callback cannot connect the signals
    // a second time.
    if (m_channel)
        return;
    m_channel = channel;
    connect(
        m_channel, &OperationChannel::sigAudioVolumeIndication, this, &ExternalCallChanncel::sigAudioVolumeIndication);
    connect(m_channel, &OperationChannel::sigAisleFinish, this, &ExternalCallChanncel::sigAisleFinished);
    connect(m_channel, &OperationChannel::sigCreateClassroom, this, &ExternalCallChanncel::sigCreateClassroom);
    // Two signals change name on the way out: sigAisleFinish becomes sigAisleFinished and
    // wayBCreateRoomFail becomes createRoomFail.
    connect(m_channel, &OperationChannel::wayBCreateRoomFail, this, &ExternalCallChanncel::createRoomFail);
}

void ExternalCallChanncel::setCloseHandler(std::function<void()> handler)
{
    closeHandler() = std::move(handler);
}

QString ExternalCallChanncel::teacherId() const
{
    // Before the controller is made: the launch record it will read.
    return m_channel ? m_channel->teacherUserId() : StudentData::instance().m_teacher.m_userId;
}

void ExternalCallChanncel::initVideoChancel()
{
    channel()->initChannelStatus();
}

void ExternalCallChanncel::changeChanncel()
{
    channel()->changeChanncel();
}

void ExternalCallChanncel::closeAudio(QString status)
{
    channel()->closeAudio(status);
}

void ExternalCallChanncel::closeVideo(QString status)
{
    channel()->closeVideo(status);
}

void ExternalCallChanncel::setStayInclassroom()
{
    channel()->setStayInclassroom();
}

void ExternalCallChanncel::exitWayB()
{
    channel()->exitVideoViewWayB();
}

void ExternalCallChanncel::closeAlllWidget()
{
    qCDebug(lcRoomMedia) << "ExternalCallChanncel::closeAlllWidget";
    // An empty std::function tests false, so without a handler set the event loop is told to quit.
    if (closeHandler())
        closeHandler()();
    else
        QCoreApplication::quit();
}
