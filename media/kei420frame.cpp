/*
 * Copies lent I420 planes into packed buffers the frame owns, and converts planes to a 24-bit RGB
 * QImage through libyuv. A single check, planesUsable, guards both the copy and the conversion, so
 * both refuse the same inputs. Because copyPlane drops stride padding, an owned frame's strides
 * equal its row widths, and toImage() reuses the static conversion on them.
 */
#include "kei420frame.h"

#include <libyuv/convert_argb.h>

#include <cstring>

namespace {

// Chroma rows need (width+1)/2 bytes, so for width 5 a U stride of 3 passes and 2 fails. The 16384
// cap keeps rowBytes * rows within an int in copyPlane.
bool planesUsable(
    const uint8_t *y, int yStride, const uint8_t *u, int uStride, const uint8_t *v, int vStride, int width, int height)
{
    if (!y || !u || !v || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return false;
    const int chromaWidth = (width + 1) / 2;
    return yStride >= width && uStride >= chromaWidth && vStride >= chromaWidth;
}

// Packs rows back to back: row r is read at r * stride and written at r * rowBytes, so padding
// past rowBytes is dropped.
void copyPlane(QByteArray &out, const uint8_t *src, int stride, int rowBytes, int rows)
{
    out.resize(rowBytes * rows);
    char *dst = out.data();
    for (int r = 0; r < rows; ++r)
        std::memcpy(dst + r * rowBytes, src + std::size_t(r) * stride, std::size_t(rowBytes));
}

} // namespace

KeI420Frame KeI420Frame::copy(const uint8_t *y, int yStride, const uint8_t *u, int uStride, const uint8_t *v,
    int vStride, int width, int height, int rotation)
{
    KeI420Frame f;
    if (!planesUsable(y, yStride, u, uStride, v, vStride, width, height))
        return f;
    // Rounds up, so a 5×3 picture gets chroma planes of 3×2.
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    copyPlane(f.m_y, y, yStride, width, height);
    copyPlane(f.m_u, u, uStride, cw, ch);
    copyPlane(f.m_v, v, vStride, cw, ch);
    f.m_width = width;
    f.m_height = height;
    f.m_rotation = rotation;
    return f;
}

QImage KeI420Frame::toImage() const
{
    if (isNull())
        return QImage();
    return toImage(y(), yStride(), u(), chromaStride(), v(), chromaStride(), m_width, m_height);
}

QImage KeI420Frame::toImage(
    const uint8_t *y, int yStride, const uint8_t *u, int uStride, const uint8_t *v, int vStride, int width, int height)
{
    if (!planesUsable(y, yStride, u, uStride, v, vStride, width, height))
        return QImage();
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        return image;
    // libyuv's "RAW" is R, G, B in memory, as Format_RGB888; J420 is full range.
    if (libyuv::J420ToRAW(y, yStride, u, uStride, v, vStride, image.bits(), int(image.bytesPerLine()), width, height)
        != 0)
        return QImage();
    return image;
}
