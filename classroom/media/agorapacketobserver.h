#pragma once

#include <irtcengine.h>

#include <QImage>
#include <QObject>

#include <atomic>

namespace KeRoom {

// Way A's frame observer: every I420 frame the engine lends becomes an RGB
// picture before the callback returns (each plane read with its own stride)
// and reaches the UI thread as renderVideoFrameImage. Frames beyond a few
// still waiting for the UI are dropped, so a busy window never piles them up.
class AgoraPacketObserver : public QObject, public agora::media::IVideoFrameObserver
{
    Q_OBJECT
public:
    explicit AgoraPacketObserver(QObject *parent = nullptr);

    bool onCaptureVideoFrame(VideoFrame &videoFrame) override;
    bool onRenderVideoFrame(unsigned int uid, VideoFrame &videoFrame) override;

    // The own camera's frames are shown (as uid 0) only while this is on.
    void setLocalPreview(bool on) { m_localPreview = on; }
    bool localPreview() const { return m_localPreview; }

    // The picture of a lent frame, width × height; null when a plane is missing.
    static QImage toImage(const VideoFrame &frame);

signals:
    // Raised on the thread that owns the observer (the UI thread).
    void renderVideoFrameImage(uint uid, QImage image, int rotation);

private:
    bool pass(uint uid, const VideoFrame &frame);

    std::atomic<bool> m_localPreview { false };
    std::atomic<int> m_waiting { 0 };
};

} // namespace KeRoom
