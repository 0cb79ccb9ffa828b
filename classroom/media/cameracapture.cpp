#include "cameracapture.h"

CameraCapture::CameraCapture(QObject *parent)
    : QAbstractVideoSurface(parent)
{ }

QList<QVideoFrame::PixelFormat> CameraCapture::supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const
{
    if (type != QAbstractVideoBuffer::NoHandle)
        return {};
    return { QVideoFrame::Format_RGB32 };
}

bool CameraCapture::start(const QVideoSurfaceFormat &format)
{
    m_direction = format.scanLineDirection();
    return QAbstractVideoSurface::start(format);
}

QImage CameraCapture::frameImage(const QVideoFrame &source, QVideoSurfaceFormat::Direction direction)
{
    QVideoFrame frame(source);
    const bool mappedHere = !frame.isMapped();
    if (mappedHere && !frame.map(QAbstractVideoBuffer::ReadOnly))
        return QImage();
    const QImage::Format format = QVideoFrame::imageFormatFromPixelFormat(frame.pixelFormat());
    QImage image;
    if (format != QImage::Format_Invalid && frame.bits()) {
        const QImage wrapped(frame.bits(), frame.width(), frame.height(), frame.bytesPerLine(), format);
        // The frame's rows in memory run from the picture's bottom when the
        // camera says so; shown as they lie, the picture would stand on its head.
        const QImage upright = direction == QVideoSurfaceFormat::BottomToTop ? wrapped.mirrored(false, true) : wrapped;
        image = upright.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB888);
        if (format == QImage::Format_RGB888)
            image = image.copy(); // the steps above may still lend the frame's bytes
    }
    if (mappedHere)
        frame.unmap();
    return image;
}

bool CameraCapture::present(const QVideoFrame &frame)
{
    const QImage image = frameImage(frame, m_direction);
    if (image.isNull())
        return true;
    m_image = image;
    emit sendData(m_image);
    return true;
}
