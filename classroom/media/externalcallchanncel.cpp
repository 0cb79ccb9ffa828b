#include "externalcallchanncel.h"

#include "keroommedialog.h"

#include "operationchannel.h"

#include <QCoreApplication>
#include <QDebug>

namespace {
std::function<void()> &closeHandler()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

ExternalCallChanncel::ExternalCallChanncel(QObject *parent)
    : ExternalCallChanncel(OperationChannel::instance(), parent)
{ }

ExternalCallChanncel::ExternalCallChanncel(OperationChannel *channel, QObject *parent)
    : QObject(parent)
    , m_channel(channel)
{
    connect(
        m_channel, &OperationChannel::sigAudioVolumeIndication, this, &ExternalCallChanncel::sigAudioVolumeIndication);
    connect(m_channel, &OperationChannel::sigAisleFinish, this, &ExternalCallChanncel::sigAisleFinished);
    connect(m_channel, &OperationChannel::sigCreateClassroom, this, &ExternalCallChanncel::sigCreateClassroom);
    connect(m_channel, &OperationChannel::wayBCreateRoomFail, this, &ExternalCallChanncel::createRoomFail);
}

void ExternalCallChanncel::setCloseHandler(std::function<void()> handler)
{
    closeHandler() = std::move(handler);
}

QString ExternalCallChanncel::teacherId() const
{
    return m_channel->teacherUserId();
}

void ExternalCallChanncel::initVideoChancel()
{
    m_channel->initChannelStatus();
}

void ExternalCallChanncel::changeChanncel()
{
    m_channel->changeChanncel();
}

void ExternalCallChanncel::closeAudio(QString status)
{
    m_channel->closeAudio(status);
}

void ExternalCallChanncel::closeVideo(QString status)
{
    m_channel->closeVideo(status);
}

void ExternalCallChanncel::setStayInclassroom()
{
    m_channel->setStayInclassroom();
}

void ExternalCallChanncel::exitWayB()
{
    m_channel->exitVideoViewWayB();
}

void ExternalCallChanncel::closeAlllWidget()
{
    qCDebug(lcRoomMedia) << "ExternalCallChanncel::closeAlllWidget";
    if (closeHandler())
        closeHandler()();
    else
        QCoreApplication::quit();
}
