#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>

namespace agora {
namespace media {
class IVideoFrameObserver;
}
} // namespace agora

// An I420 picture with its own copy of the planes, so that a frame the engine
// lends during a callback can cross threads.
class KeI420Frame
{
public:
    KeI420Frame() = default;

    // Copies width × height of the planes (chroma (width+1)/2 × (height+1)/2),
    // each read with its own stride. A null plane, a size <= 0 or a stride
    // shorter than its row gives a null frame.
    static KeI420Frame copy(const uint8_t *y, int yStride, const uint8_t *u, int uStride, const uint8_t *v, int vStride,
        int width, int height, int rotation = 0);

    bool isNull() const { return m_width <= 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int rotation() const { return m_rotation; }
    const uint8_t *y() const { return reinterpret_cast<const uint8_t *>(m_y.constData()); }
    const uint8_t *u() const { return reinterpret_cast<const uint8_t *>(m_u.constData()); }
    const uint8_t *v() const { return reinterpret_cast<const uint8_t *>(m_v.constData()); }
    int yStride() const { return m_width; }
    int chromaStride() const { return (m_width + 1) / 2; }

    // Full-range BT.601 (R = Y + 1.402 V', G = Y - 0.344 U' - 0.714 V', B = Y + 1.772 U').
    QImage toImage() const;

    // The same conversion straight from lent planes into a 24-bit RGB image of
    // width × height; null for the inputs copy() refuses.
    static QImage toImage(const uint8_t *y, int yStride, const uint8_t *u, int uStride, const uint8_t *v, int vStride,
        int width, int height);

private:
    int m_width = 0;
    int m_height = 0;
    int m_rotation = 0;
    QByteArray m_y, m_u, m_v;
};
