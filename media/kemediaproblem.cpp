/*
 * Maps the engine's playout and recording failures to Chinese advice for the student on what to
 * check; every other code yields an empty string.
 */
#include "kemediaproblem.h"

#include "irtcengine.h"

QString KeMediaProblem::studentText(int engineError)
{
    switch (engineError) {
    case agora::rtc::ERR_ADM_PLAYOUT_FAILED:
        return QStringLiteral("无法使用扬声器，您将听不到老师的声音。请检查扬声器或耳机是否连接好，"
                              "或在系统的声音设置中选择其它播放设备。");
    case agora::rtc::ERR_ADM_RECORD_FAILED:
        return QStringLiteral("无法使用麦克风，老师将听不到您的声音。请检查麦克风是否连接好，"
                              "或在系统的声音设置中选择其它录音设备。");
    default:
        return QString();
    }
}
