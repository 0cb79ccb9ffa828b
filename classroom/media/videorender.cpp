/*
 * Paints one user's frames into a Quick item, scaled to cover it and centred. It swaps in the
 * placeholder picture when that user's frames stop. Frames come through onRenderVideoFrameImage
 * from an OperationChannel, either given directly or connected once whenCreated hands one over.
 * Only frames whose uid equals m_imageId count.
 */
#include "videorender.h"

#include "operationchannel.h"

#include <QDateTime>
#include <QPainter>
#include <QTransform>

namespace {
std::function<qint64()> &tileClock()
{
    // All tiles share one clock; setClock replaces it process-wide, and an empty function brings
    // back wall time.
    static std::function<qint64()> c = [] {
        return QDateTime::currentMSecsSinceEpoch();
    };
    return c;
}
} // namespace

VideoRender::VideoRender(QQuickItem *parent)
    : VideoRender(nullptr, parent)
{
    OperationChannel::whenCreated(this, [this](OperationChannel *source) {
        connect(source, &OperationChannel::renderVideoFrameImage, this, &VideoRender::onRenderVideoFrameImage);
    });
}

VideoRender::VideoRender(OperationChannel *source, QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setRenderTarget(QQuickPaintedItem::FramebufferObject);
    if (source)
        connect(source, &OperationChannel::renderVideoFrameImage, this, &VideoRender::onRenderVideoFrameImage);
    m_silence.setInterval(100);
    connect(&m_silence, &QTimer::timeout, this, &VideoRender::checkSilence);
}

void VideoRender::setClock(std::function<qint64()> c)
{
    tileClock() = c ? std::move(c) : [] {
        return QDateTime::currentMSecsSinceEpoch();
    };
}

void VideoRender::setImageId(const QString &id)
{
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    // "42" gives 42, while "", "abc" or "-3" give -1, which shows nothing. Setting the same value
    // again changes nothing.
    const qint64 next = ok && value >= 0 ? value : -1;
    if (next == m_imageId)
        return;
    m_imageId = next;
    // A new user starts blank, so the old user's picture never shows and the silence check waits
    // for a fresh first frame.
    m_image = QImage();
    m_frames = 0;
    m_silence.stop();
    if (m_placeholder) {
        m_placeholder = false;
        emit placeholderShownChanged();
    }
    emit imageIdChanged();
    emit frameCountChanged();
    update();
}

void VideoRender::show(const QImage &image, int rotation)
{
    QImage turned = image;
    if (rotation % 360 != 0)
        turned = image.transformed(QTransform().rotate(rotation));
    // The image is scaled to cover the tile: a 640x480 frame in a 200x100 tile becomes 200x150,
    // and paint centres it at y = -25.
    const QSize size(qMax(1, int(width())), qMax(1, int(height())));
    m_image = turned.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
    update();
}

void VideoRender::onRenderVideoFrameImage(uint uid, QImage image, int rotation)
{
    if (m_imageId < 0 || qint64(uid) != m_imageId || image.isNull())
        return;
    m_lastFrame = tileClock()();
    show(image, rotation);
    ++m_frames;
    emit frameCountChanged();
    if (m_placeholder) {
        m_placeholder = false;
        emit placeholderShownChanged();
    }
    if (!m_silence.isActive())
        m_silence.start();
}

void VideoRender::checkSilence()
{
    // With the 100 ms timer, the placeholder appears about 500 to 600 ms after the last frame, and
    // only once at least one frame has arrived.
    if (m_placeholder || m_frames == 0 || tileClock()() - m_lastFrame <= kSilenceMs)
        return;
    m_placeholder = true;
    show(OperationChannel::placeholderPicture(), 0);
    emit placeholderShownChanged();
}

void VideoRender::paint(QPainter *painter)
{
    if (m_imageId < 0 || m_image.isNull())
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QPointF at((width() - m_image.width()) / 2.0, (height() - m_image.height()) / 2.0);
    painter->drawImage(at, m_image);
}
