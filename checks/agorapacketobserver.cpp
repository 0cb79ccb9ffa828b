/*
 * Passes engine video frames to Qt receivers one at a time. Capture and render callbacks both go
 * through pass, which copies the frame and emits pointers to the copy's planes. frameDone reopens
 * the gate for the next frame.
 */
#include "agorapacketobserver.h"

AgoraPacketObserver::AgoraPacketObserver(QObject *parent)
    : QObject(parent)
{ }

bool AgoraPacketObserver::onCaptureVideoFrame(VideoFrame &videoFrame)
{
    // Local captured frames are reported with uid 0.
    pass(0, videoFrame);
    return true;
}

bool AgoraPacketObserver::onRenderVideoFrame(unsigned int uid, VideoFrame &videoFrame)
{
    pass(uid, videoFrame);
    return true;
}

bool AgoraPacketObserver::pass(unsigned int uid, const VideoFrame &f)
{
    // exchange sets the flag and returns its old value in one atomic step, so when several engine
    // threads call at once, only one frame gets through.
    if (m_inFlight.exchange(true))
        return false; // the previous frame is still being shown
    m_frame
        = KeI420Frame::copy(static_cast<const uint8_t *>(f.yBuffer), f.yStride, static_cast<const uint8_t *>(f.uBuffer),
            f.uStride, static_cast<const uint8_t *>(f.vBuffer), f.vStride, f.width, f.height, f.rotation);
    // A failed copy clears the flag again; otherwise no later frame would ever pass.
    if (m_frame.isNull()) {
        m_inFlight = false;
        return false;
    }
    auto plane = [](const uint8_t *p) {
        return const_cast<void *>(static_cast<const void *>(p));
    };
    emit renderVideoFrame(uid, m_frame.width(), m_frame.height(), m_frame.yStride(), plane(m_frame.y()),
        m_frame.chromaStride(), plane(m_frame.u()), m_frame.chromaStride(), plane(m_frame.v()));
    return true;
}

void AgoraPacketObserver::frameDone()
{
    m_inFlight = false;
}
