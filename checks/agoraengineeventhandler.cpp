/*
 * Turns engine callbacks into Qt signals: each handler logs its values, re-emits them and does
 * nothing else. Receivers connected with queued connections then get the values on their own
 * thread.
 */
#include "agoraengineeventhandler.h"

#include "kecheckslog.h"

#include <QDebug>

AgoraEngineEventHandler::AgoraEngineEventHandler(QObject *parent)
    : QObject(parent)
{ }

void AgoraEngineEventHandler::onLastmileQuality(int quality)
{
    qDebug() << quality << "quality";
    emit netQuality(quality);
}

void AgoraEngineEventHandler::onCameraReady()
{
    qDebug() << "carmer ready";
    emit carmerReady();
}

void AgoraEngineEventHandler::onAudioVolumeIndication(
    const agora::rtc::AudioVolumeInfo *speakers, unsigned int speakerNumber, int)
{
    // Only the first speaker entry is forwarded; a count of zero or a null list emits nothing.
    if (speakerNumber != 0 && speakers)
        emit speakerVolume(int(speakers[0].volume), int(speakers[0].uid));
}

void AgoraEngineEventHandler::onLeaveChannel(const agora::rtc::RtcStats &)
{
    emit onLeaveChannelSignal();
}

void AgoraEngineEventHandler::onError(int err, const char *msg)
{
    qCDebug(lcChecks) << "AgoraEngineEventHandler::onError" << err << msg;
    emit engineError(err);
}
