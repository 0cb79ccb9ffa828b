/*
 * Builds WAV and AVI files in memory as RIFF trees. Small helpers append little-endian integers,
 * four-character codes and even-padded chunks, and list wraps chunks in a typed LIST. wav
 * synthesises four rising notes as 16-bit PCM. avi paints each frame with QPainter and saves it as
 * JPEG, then writes headers sized from the largest frame, the frames in a movi list and an idx1
 * index into that list.
 */
#include "sandboxmedia.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QVector>
#include <QtEndian>

#include <cmath>

namespace SandboxMedia {
namespace {

void u32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
void u16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
void fourcc(QByteArray &out, const char *cc)
{
    out.append(cc, 4);
}

// A chunk: id, size, data, padded to an even length.
QByteArray chunk(const char *id, const QByteArray &data)
{
    QByteArray out;
    fourcc(out, id);
    u32(out, quint32(data.size()));
    out += data;
    if (data.size() % 2)
        out.append('\0');
    return out;
}

QByteArray list(const char *type, const QByteArray &data)
{
    QByteArray body;
    fourcc(body, type);
    body += data;
    return chunk("LIST", body);
}

QByteArray frame(int width, int height, int index, int frames, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Seeds give hues 67 degrees apart: seed 0 gives 200, seed 1 gives 267, and seed 3 wraps to
    // 41.
    const int hue = (200 + seed * 67) % 360;
    image.fill(QColor::fromHsv(hue, 90, 235));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv(hue, 140, 200));
    p.drawRect(0, height * 3 / 4, width, height / 4);
    // t runs from 0 at the first frame to 1 at the last, and a single frame stays at 0. The ball
    // travels left to right, keeping one radius from each edge, and bounces three times above the
    // ground band, height times |sin(3πt)|/2.5.
    const double t = frames > 1 ? double(index) / (frames - 1) : 0;
    const double r = height / 8.0;
    const double x = r + t * (width - 2 * r);
    const double y = height * 3 / 4.0 - r - std::abs(std::sin(t * 3 * M_PI)) * height / 2.5;
    p.setBrush(QColor(0xff, 0xb0, 0x20));
    p.drawEllipse(QPointF(x, y), r, r);
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return jpeg;
}

} // namespace

QByteArray wav(int milliseconds, int baseHz)
{
    const int rate = 22050;
    // For example, 1000 ms gives 22050 samples. Each quarter of them plays one note, so baseHz 440
    // plays 440, 550, 660 and 880 Hz.
    const int samples = rate * milliseconds / 1000;
    QByteArray pcm;
    pcm.reserve(samples * 2);
    const double steps[] = { 1.0, 1.25, 1.5, 2.0 };
    for (int i = 0; i < samples; ++i) {
        const int note = (i * 4 / std::max(1, samples)) % 4;
        const double f = baseHz * steps[note];
        // A short fade at each note's edges keeps it from clicking.
        const int inNote = i % std::max(1, samples / 4);
        // fade rises from 0 over a note's first 200 samples and falls over its last 200, about 9
        // ms each at this rate.
        const double fade = std::min(1.0, std::min(inNote, samples / 4 - inNote) / 200.0);
        // An amplitude of 9000 stays inside the signed 16-bit range. The sample is stored through
        // its unsigned bits.
        u16(pcm, quint16(qint16(9000 * fade * std::sin(2 * M_PI * f * i / rate))));
    }
    QByteArray fmt;
    u16(fmt, 1); // PCM
    u16(fmt, 1); // mono
    u32(fmt, rate);
    u32(fmt, rate * 2);
    u16(fmt, 2);
    u16(fmt, 16);
    QByteArray body;
    fourcc(body, "WAVE");
    body += chunk("fmt ", fmt);
    body += chunk("data", pcm);
    return chunk("RIFF", body);
}

QByteArray avi(int width, int height, int frames, int fps, int seed)
{
    QVector<QByteArray> jpegs;
    int largest = 0;
    for (int i = 0; i < frames; ++i) {
        jpegs << frame(width, height, i, frames, seed);
        largest = std::max(largest, int(jpegs.last().size()));
    }

    QByteArray avih;
    // Microseconds per frame, e.g. 40000 at 25 fps. The byte rate that follows is estimated from
    // the largest frame.
    u32(avih, quint32(1000000 / fps));
    u32(avih, quint32(largest * fps));
    u32(avih, 0);
    u32(avih, 0x10); // has an index
    u32(avih, quint32(frames));
    u32(avih, 0);
    u32(avih, 1); // one stream
    u32(avih, quint32(largest));
    u32(avih, quint32(width));
    u32(avih, quint32(height));
    for (int i = 0; i < 4; ++i)
        u32(avih, 0);

    QByteArray strh;
    fourcc(strh, "vids");
    fourcc(strh, "MJPG");
    u32(strh, 0);
    u16(strh, 0);
    u16(strh, 0);
    u32(strh, 0);
    u32(strh, 1); // scale
    u32(strh, quint32(fps)); // rate
    u32(strh, 0);
    u32(strh, quint32(frames));
    u32(strh, quint32(largest));
    u32(strh, 0xffffffff);
    u32(strh, 0);
    u16(strh, 0);
    u16(strh, 0);
    u16(strh, quint16(width));
    u16(strh, quint16(height));

    QByteArray strf;
    u32(strf, 40);
    u32(strf, quint32(width));
    u32(strf, quint32(height));
    u16(strf, 1);
    u16(strf, 24);
    fourcc(strf, "MJPG");
    u32(strf, quint32(width * height * 3));
    for (int i = 0; i < 4; ++i)
        u32(strf, 0);

    const QByteArray hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));

    QByteArray movi;
    QByteArray idx;
    for (const QByteArray &jpeg : jpegs) {
        // Offsets count from the "movi" type code.
        fourcc(idx, "00dc");
        u32(idx, 0x10); // key frame
        u32(idx, quint32(4 + movi.size()));
        u32(idx, quint32(jpeg.size()));
        movi += chunk("00dc", jpeg);
    }

    QByteArray body;
    fourcc(body, "AVI ");
    body += hdrl;
    body += list("movi", movi);
    body += chunk("idx1", idx);
    return chunk("RIFF", body);
}

} // namespace SandboxMedia
