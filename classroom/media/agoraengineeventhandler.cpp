/*
 * Turns the media engine's callbacks into Qt signals, reducing each payload to plain values: a
 * uid, a code, a text or a 0..8 level. Only the join and the error are written to the log. Because
 * the callbacks come on the engine's thread, receivers in the UI thread get the signals queued.
 */
#include "agoraengineeventhandler.h"

#include "keroommedialog.h"

#include <QDebug>

namespace KeRoom {

AgoraEngineEventHandler::AgoraEngineEventHandler(QObject *parent)
    : QObject(parent)
{ }

void AgoraEngineEventHandler::onJoinChannelSuccess(const char *channel, agora::rtc::uid_t uid, int elapsed)
{
    // Kept for the log only: nobody listens for the join.
    const QVariantList list { QString::fromUtf8(channel ? channel : ""), uint(uid), elapsed };
    qCDebug(lcRoomMedia) << "AgoraEngineEventHandler::onJoinChannelSuccess" << list;
}

void AgoraEngineEventHandler::onLeaveChannel(const agora::rtc::RtcStats &)
{
    emit onLeaveChannelSignal();
}

void AgoraEngineEventHandler::onUserJoined(agora::rtc::uid_t uid, int)
{
    emit remoteUserJoined(uid);
}

void AgoraEngineEventHandler::onUserOffline(agora::rtc::uid_t uid, agora::rtc::USER_OFFLINE_REASON_TYPE)
{
    emit remoteUserOffline(uid);
}

void AgoraEngineEventHandler::onAudioQuality(
    agora::rtc::uid_t uid, int quality, unsigned short delay, unsigned short lost)
{
    // Example: quality 1, delay 50 and lost 0 give "1,50,0".
    emit audioQualityReport(uid, QStringLiteral("%1,%2,%3").arg(quality).arg(delay).arg(lost));
}

void AgoraEngineEventHandler::onAudioVolumeIndication(
    const agora::rtc::AudioVolumeInfo *speakers, unsigned int speakerNumber, int totalVolume)
{
    // One level per speaker, each on the 0..8 scale of the UI: a tile shows
    // its own speaker, not the loudest one of the call.
    if (!speakers || speakerNumber == 0) {
        // With no speakers, the total goes out under uid 0. Integer scaling: 255 gives 8 and 128
        // gives 4.
        emit sigAudioVolumeIndication(0, totalVolume * 8 / 255);
        return;
    }
    for (unsigned int i = 0; i < speakerNumber; ++i)
        emit sigAudioVolumeIndication(speakers[i].uid, int(speakers[i].volume) * 8 / 255);
}

void AgoraEngineEventHandler::onRtcStats(const agora::rtc::RtcStats &stats)
{
    emit receiveBitrate(QString::number(stats.rxKBitRate));
}

void AgoraEngineEventHandler::onError(int err, const char *msg)
{
    qCDebug(lcRoomMedia) << "AgoraEngineEventHandler::onError" << err << (msg ? msg : "");
    emit engineError(err);
}

} // namespace KeRoom
