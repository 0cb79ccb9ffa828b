// I420 to RGB: each plane read with its own stride, rows that stop at the
// width, full-range BT.601 against a per-pixel reference in double precision.

#include <kei420frame.h>

#include <imagecompare.h>

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Three planes, each with its own stride; the chroma planes hold (height+1)/2 rows.
struct Planes
{
    int width, height, yStride, uStride, vStride;
    std::vector<uint8_t> y, u, v;
};

enum Fill { Grey, Gradient, Extremes, Noise };

Planes make(int width, int height, int yStride, int uStride, int vStride, Fill fill)
{
    Planes p { width, height, yStride, uStride, vStride, {}, {}, {} };
    // Rounds up, so a height of 241 gives 121 chroma rows and the last luma row still has chroma.
    const int ch = (height + 1) / 2;
    // Padding holds a value no row should ever show.
    p.y.assign(std::size_t(yStride) * height, 0xEE);
    p.u.assign(std::size_t(uStride) * ch, 0x11);
    p.v.assign(std::size_t(vStride) * ch, 0xF0);
    // The fixed seed gives the same noise on every run, so a reported worst pixel can be
    // reproduced. Y draws first, then U and V alternate.
    uint32_t seed = 12345;
    auto rnd = [&seed] {
        return uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    };
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            p.y[std::size_t(r) * yStride + c] = fill == Grey ? 128
                : fill == Gradient                           ? uint8_t((r + c) % 256)
                : fill == Extremes                           ? uint8_t((c % 2) ? 255 : 0)
                                                             : rnd();
    for (int r = 0; r < ch; ++r)
        for (int c = 0; c < (width + 1) / 2; ++c) {
            p.u[std::size_t(r) * uStride + c] = fill == Grey ? 128
                : fill == Gradient                           ? uint8_t(c * 3 % 256)
                : fill == Extremes                           ? uint8_t((r % 2) ? 255 : 0)
                                                             : rnd();
            p.v[std::size_t(r) * vStride + c] = fill == Grey ? 128
                : fill == Gradient                           ? uint8_t(255 - r * 5 % 256)
                : fill == Extremes                           ? uint8_t((c % 2) ? 0 : 255)
                                                             : rnd();
        }
    return p;
}

int clamp255(double x)
{
    // Truncation first, then the clamp: 254.9 becomes 254, and -0.5 becomes 0.
    const int t = int(x); // toward zero
    return std::clamp(t, 0, 255);
}

// The conversion as specified, per pixel, chroma at its own stride.
QRgb reference(const Planes &p, int r, int c)
{
    const double Y = p.y[std::size_t(r) * p.yStride + c];
    // Each chroma sample covers a 2×2 luma block; pixel row 5, column 3 reads chroma row 2, column
    // 1.
    const double U = p.u[std::size_t(r / 2) * p.uStride + c / 2] - 128.0;
    const double V = p.v[std::size_t(r / 2) * p.vStride + c / 2] - 128.0;
    return qRgb(clamp255(Y + 1.402 * V), clamp255(Y - 0.34413 * U - 0.71414 * V), clamp255(Y + 1.772 * U));
}

} // namespace

// Needed so that addColumn<Fill> and QFETCH(Fill, ...) can carry the enum.
Q_DECLARE_METATYPE(Fill)

class TestI420 : public QObject
{
    Q_OBJECT

private slots:
    void convertsLikeTheReference_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("yStride");
        QTest::addColumn<int>("uStride");
        QTest::addColumn<int>("vStride");
        QTest::addColumn<Fill>("fill");
        QTest::newRow("grey 640x480") << 640 << 480 << 640 << 320 << 320 << Grey;
        QTest::newRow("clamping extremes") << 64 << 32 << 64 << 32 << 32 << Extremes;
        QTest::newRow("stride 672 at width 640") << 640 << 480 << 672 << 336 << 336 << Gradient;
        QTest::newRow("odd height") << 320 << 241 << 320 << 160 << 160 << Noise;
        // An odd width with a padded Y stride exercises the last chroma column, which covers only
        // one luma column.
        QTest::newRow("odd width") << 321 << 240 << 352 << 176 << 176 << Noise;
        // The U and V strides differ, so a converter that reads both chroma planes with one stride
        // fails this row.
        QTest::newRow("U stride not half the Y stride") << 640 << 360 << 704 << 400 << 336 << Noise;
        QTest::newRow("1x1") << 1 << 1 << 1 << 1 << 1 << Noise;
        QTest::newRow("1280x720 noise") << 1280 << 720 << 1280 << 640 << 640 << Noise;
    }
    void convertsLikeTheReference()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, yStride);
        QFETCH(int, uStride);
        QFETCH(int, vStride);
        QFETCH(Fill, fill);
        const Planes p = make(width, height, yStride, uStride, vStride, fill);
        const QImage image
            = KeI420Frame::toImage(p.y.data(), yStride, p.u.data(), uStride, p.v.data(), vStride, width, height);
        QCOMPARE(image.size(), QSize(width, height));
        QCOMPARE(image.format(), QImage::Format_RGB888);
        // Keeps the largest channel difference and the first pixel where it appears (strict >).
        int worst = 0;
        QPoint at;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                const QRgb want = reference(p, r, c);
                const QRgb got = image.pixel(c, r);
                const int diff = std::max({ std::abs(qRed(want) - qRed(got)), std::abs(qGreen(want) - qGreen(got)),
                    std::abs(qBlue(want) - qBlue(got)) });
                if (diff > worst) {
                    worst = diff;
                    at = QPoint(c, r);
                }
            }
        // libyuv works in fixed point: within 2 of the double-precision result.
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("off by %1 at %2,%3").arg(worst).arg(at.x()).arg(at.y())));
        // Grey stays grey, within the unit the processor's path may round.
        if (fill == Grey) {
            // The bottom-right pixel is the last one written, where a short row or a stride mix-up
            // would show.
            const QRgb corner = image.pixel(width - 1, height - 1);
            QVERIFY2(KeImageCompare::channelDistance(corner, qRgb(128, 128, 128)) <= 1,
                qPrintable(QString::number(corner, 16)));
        }
    }

    void copyOwnsItsPlanes()
    {
        // Odd height, with a different stride for each plane.
        Planes p = make(322, 181, 352, 200, 176, Noise);
        const QImage direct = KeI420Frame::toImage(
            p.y.data(), p.yStride, p.u.data(), p.uStride, p.v.data(), p.vStride, p.width, p.height);
        const KeI420Frame frame = KeI420Frame::copy(
            p.y.data(), p.yStride, p.u.data(), p.uStride, p.v.data(), p.vStride, p.width, p.height, 90);
        // The lender reuses its planes at once.
        std::fill(p.y.begin(), p.y.end(), 0);
        // Replacing p frees all three vectors, so the comparison passes only if copy() kept its
        // own bytes.
        p = Planes {};
        QCOMPARE(frame.rotation(), 90);
        // The copy's image must equal the conversion made before the planes were cleared.
        QCOMPARE(frame.toImage(), direct);
    }

    void refusesUnusableInput_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("yStride");
        QTest::addColumn<int>("uStride");
        QTest::addColumn<bool>("nullPlane");
        QTest::newRow("zero width") << 0 << 10 << 16 << 8 << false;
        QTest::newRow("negative height") << 16 << -2 << 16 << 8 << false;
        // 15 is one short of the 16-byte luma row.
        QTest::newRow("Y stride below width") << 16 << 10 << 15 << 8 << false;
        // A width of 17 needs (17+1)/2 = 9 chroma bytes per row, and 8 is too few.
        QTest::newRow("U stride below half width") << 17 << 10 << 17 << 8 << false;
        QTest::newRow("missing plane") << 16 << 10 << 16 << 8 << true;
    }
    void refusesUnusableInput()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, yStride);
        QFETCH(int, uStride);
        QFETCH(bool, nullPlane);
        // 4096 bytes covers every row's planes, so a refusal must come from the argument checks
        // and not from the buffer size. V reuses uStride as its stride.
        std::vector<uint8_t> plane(4096, 100);
        const uint8_t *u = nullPlane ? nullptr : plane.data();
        QVERIFY(KeI420Frame::toImage(plane.data(), yStride, u, uStride, plane.data(), uStride, width, height).isNull());
        // copy() must refuse the same input, giving a null frame.
        QVERIFY(KeI420Frame::copy(plane.data(), yStride, u, uStride, plane.data(), uStride, width, height).isNull());
    }
};

QTEST_GUILESS_MAIN(TestI420)
#include "tst_i420.moc"
