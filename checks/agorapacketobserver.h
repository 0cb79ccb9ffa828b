#pragma once

#include <irtcengine.h>
#include <kei420frame.h>

#include <QObject>

#include <atomic>

// The device test's frame observer. The engine lends a frame only for the
// callback, so the observer copies it and raises renderVideoFrame with the
// copy's planes; the copy stays until the receiver calls frameDone(). While a
// frame is in flight, newer ones are dropped, so a slow receiver never
// queues frames without bound.
class AgoraPacketObserver : public QObject, public agora::media::IVideoFrameObserver
{
    Q_OBJECT

public:
    explicit AgoraPacketObserver(QObject *parent = nullptr);

    bool onCaptureVideoFrame(VideoFrame &videoFrame) override;
    bool onRenderVideoFrame(unsigned int uid, VideoFrame &videoFrame) override;

    // The receiver is finished with the planes of the last renderVideoFrame.
    void frameDone();

signals:
    void renderVideoFrame(uint uid, int w, int h, int y, void *yb, int u, void *ub, int v, void *vb);

private:
    bool pass(unsigned int uid, const VideoFrame &frame);
    std::atomic<bool> m_inFlight { false };
    KeI420Frame m_frame;
};
