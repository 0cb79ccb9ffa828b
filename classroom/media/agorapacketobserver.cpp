/*
 * Converts each frame the engine lends into a QImage inside the callback, because the planes are
 * only valid there. The image is then posted to the observer's own thread. m_waiting counts posted
 * frames not yet raised, and once six are waiting new frames are skipped. The own camera's frames
 * pass only while the local preview is on.
 */
#include "agorapacketobserver.h"

#include <kei420frame.h>

namespace KeRoom {

namespace {
constexpr int kMaxWaiting = 6; // frames on their way to the UI thread
}

AgoraPacketObserver::AgoraPacketObserver(QObject *parent)
    : QObject(parent)
{ }

QImage AgoraPacketObserver::toImage(const VideoFrame &f)
{
    return KeI420Frame::toImage(static_cast<const uint8_t *>(f.yBuffer), f.yStride,
        static_cast<const uint8_t *>(f.uBuffer), f.uStride, static_cast<const uint8_t *>(f.vBuffer), f.vStride, f.width,
        f.height);
}

bool AgoraPacketObserver::onCaptureVideoFrame(VideoFrame &videoFrame)
{
    if (!videoFrame.yBuffer || !videoFrame.uBuffer || !videoFrame.vBuffer)
        return false;
    // Without preview the frame is let through but never converted.
    if (!m_localPreview)
        return true;
    return pass(0, videoFrame);
}

bool AgoraPacketObserver::onRenderVideoFrame(unsigned int uid, VideoFrame &videoFrame)
{
    if (!videoFrame.yBuffer || !videoFrame.uBuffer || !videoFrame.vBuffer)
        return false;
    return pass(uid, videoFrame);
}

bool AgoraPacketObserver::pass(uint uid, const VideoFrame &frame)
{
    if (m_waiting.load() >= kMaxWaiting)
        return true; // the UI is behind: this frame is skipped
    const QImage image = toImage(frame);
    if (image.isNull())
        return false;
    // Counted before posting and uncounted on the receiving thread just before the signal, so a
    // frame is waiting until it is raised.
    ++m_waiting;
    // The rotation and the image are copied into the lambda, so nothing refers to the lent frame
    // after the callback returns.
    const int rotation = frame.rotation;
    QMetaObject::invokeMethod(
        this,
        [this, uid, image, rotation] {
            --m_waiting;
            emit renderVideoFrameImage(uid, image, rotation);
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace KeRoom
