#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>

// Comparing pictures without depending on the processor: a picture that went
// through a premultiplied pixmap, a scaled copy or a colour conversion may
// differ by a unit of rounding in a channel, and which way it rounds depends
// on the vector code Qt picks for the machine. These compare within a
// tolerance per channel and say where they differ. Header only: the tests
// that include it link Qt GUI, the others stay without it.
namespace KeImageCompare {

// How far apart two colours are: the largest difference of one channel.
inline int channelDistance(QRgb a, QRgb b)
{
    return std::max({ std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
        std::abs(qBlue(a) - qBlue(b)) });
}

inline bool sameColor(const QColor &a, const QColor &b, int tolerance = 1)
{
    return channelDistance(a.rgba(), b.rgba()) <= tolerance;
}

// Empty when the pictures have the same size and every channel of every pixel,
// premultiplied, lies within the tolerance; otherwise what differs (the size,
// or the first pixel, premultiplied).
inline QString difference(const QImage &actual, const QImage &expected, int tolerance = 1)
{
    if (actual.size() != expected.size()) {
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    }
    // Compared as drawn (premultiplied): a faint pixel's colour is not
    // kept exactly by a premultiplied store, what it adds to the screen is.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *re = reinterpret_cast<const QRgb *>(e.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (channelDistance(ra[x], re[x]) > tolerance) {
                return QStringLiteral("pixel %1,%2 is #%3, expected #%4")
                    .arg(x)
                    .arg(y)
                    .arg(ra[x], 8, 16, QLatin1Char('0'))
                    .arg(re[x], 8, 16, QLatin1Char('0'));
            }
        }
    }
    return QString();
}

} // namespace KeImageCompare
