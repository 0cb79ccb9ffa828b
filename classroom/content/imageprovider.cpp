/*
 * Serves the viewport's current window to the QML engine. Every copy of the provider points to one
 * mutex-guarded picture, so the engine's copy always returns what the viewport last set.
 */
#include "imageprovider.h"

ImageProvider::ImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
    , m_shared(std::make_shared<Shared>())
{ }

// Shares the other provider's state rather than copying the picture, which is what links the
// engine's provider to the viewport.
ImageProvider::ImageProvider(const ImageProvider &other)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , m_shared(other.m_shared)
{ }

void ImageProvider::setImage(const QImage &image)
{
    QMutexLocker lock(&m_shared->lock);
    m_shared->image = image;
}

QImage ImageProvider::image() const
{
    QMutexLocker lock(&m_shared->lock);
    return m_shared->image;
}

// The id and requested size are ignored: every URL gets the whole current window at its own size.
QImage ImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    Q_UNUSED(id)
    Q_UNUSED(requestedSize)
    const QImage window = image();
    if (size)
        *size = window.size();
    // A shared copy: the window is never written after it is set.
    return window;
}
