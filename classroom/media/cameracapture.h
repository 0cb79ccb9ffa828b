#pragma once

#include <QAbstractVideoSurface>
#include <QImage>
#include <QVideoSurfaceFormat>

// The local camera's video surface: every frame becomes an upright 640×480
// RGB picture (frames written bottom row first are turned the right way up
// here), which sendData hands on.
class CameraCapture : public QAbstractVideoSurface
{
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    explicit CameraCapture(QObject *parent = nullptr);

    QList<QVideoFrame::PixelFormat> supportedPixelFormats(
        QAbstractVideoBuffer::HandleType type = QAbstractVideoBuffer::NoHandle) const override;
    bool start(const QVideoSurfaceFormat &format) override;
    bool present(const QVideoFrame &frame) override;

    QImage lastImage() const { return m_image; }
    // The picture of one frame as it would be shown; null when it cannot be read.
    static QImage frameImage(const QVideoFrame &frame, QVideoSurfaceFormat::Direction direction);

signals:
    void sendData(QImage image);

private:
    QVideoSurfaceFormat::Direction m_direction = QVideoSurfaceFormat::TopToBottom;
    QImage m_image;
};
