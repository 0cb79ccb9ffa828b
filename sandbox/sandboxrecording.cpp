/*
 * Builds demo lesson recordings in memory. trail writes a fixed scripted lesson as text frames
 * through Writer, and stroke, arc, segment and command produce the frame bodies. voice produces
 * each piece's audio: pcmWav synthesises a WAV, and when GStreamer's lamemp3enc can be found,
 * encodeMp3 turns it into MP3. voice caches each (seconds, seed) result under a mutex, so repeated
 * calls return the stored bytes without synthesising again. GStreamer is initialised once, lazily,
 * through gstReady, which mp3Encoder calls before looking up the encoder and before voice ever
 * calls encodeMp3.
 */
#include "sandboxrecording.h"

#include "sandboxmedia.h"

#include <keboardformat.h>

#include <gst/gst.h>

#include <QDir>
#include <QFile>
#include <QPointF>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtMath>

#include <map>
#include <mutex>

namespace {

const char kTeacher[] = "900000506";
const char kStudent[] = "10086";

// Each frame line is "{sender:origin+ms}#body\n". For origin 1000000, sender "0" and ms 2000, the
// line starts "{0:1002000}#". origin shifts every scripted time to server time.
struct Writer
{
    QByteArray out;
    qint64 origin = 0;
    void frame(const char *sender, qint64 ms, const QString &body)
    {
        out += '{' + QByteArray(sender) + ':' + QByteArray::number(origin + ms) + "}#" + body.toUtf8() + '\n';
    }
};

// A stroke drawn over `durationMs`, sent in chunks of at most 38 points
// (sharing 3) as the board sends them, each when its last point was drawn.
void stroke(Writer &w, const char *sender, qint64 startMs, qint64 durationMs, const QList<QPointF> &points,
    unsigned rgb, double width = 0.003906)
{
    // Chunk k takes points 35k up to 35k+37, so neighbouring chunks share 3 points. With n=73, the
    // chunks are [0,38), [35,73) and [70,73); chunk 0 is stamped at start+4000*37/72, which is
    // start+2055 for a 4000 ms stroke. max(1, n-1) avoids dividing by zero for one point; n=0
    // sends nothing.
    const int n = points.size();
    for (int k = 0; 35 * k <= n - 1; ++k) {
        const int from = 35 * k, to = std::min(35 * k + 38, n);
        const qint64 at = startMs + durationMs * (to - 1) / std::max(1, n - 1);
        w.frame(sender, at, KeBoardFormat::trail(points.mid(from, to - from), width, rgb, false));
    }
}

QList<QPointF> arc(double cx, double cy, double r, double from, double to, int n = 48)
{
    QList<QPointF> points;
    for (int i = 0; i <= n; ++i) {
        const double a = from + (to - from) * i / n;
        // Gives n+1 points, both ends included, and the y offset is stretched by 16/9 relative to
        // x.
        points << QPointF(cx + r * qCos(a), cy + r * qSin(a) * 16 / 9);
    }
    return points;
}

QList<QPointF> segment(double x1, double y1, double x2, double y2, int n = 12)
{
    QList<QPointF> points;
    // n+1 evenly spaced points, endpoints included.
    for (int i = 0; i <= n; ++i)
        points << QPointF(x1 + (x2 - x1) * i / n, y1 + (y2 - y1) * i / n);
    return points;
}

// content goes in raw, so it must already be JSON; %1 is the name, %2 the content and %3 the
// domain.
QString command(const char *domain, const char *name, const QString &content)
{
    return QStringLiteral("{\"command\":\"%1\",\"content\":%2,\"domain\":\"%3\"}")
        .arg(QLatin1String(name), content, QLatin1String(domain));
}

QByteArray pcmWav(int seconds, int seed)
{
    const int rate = 16000;
    // 16 kHz mono 16-bit, so 2 bytes per sample. The buffer starts zeroed, which is what makes
    // skipped pause samples silent.
    const int samples = rate * seconds;
    QByteArray pcm(samples * 2, '\0');
    auto *data = reinterpret_cast<qint16 *>(pcm.data());
    // Syllables of 180-320 ms with a gliding pitch, a pause after every few.
    quint32 state = 2166136261u ^ quint32(seed);
    // Each call advances state by a multiply-add modulo 2^32 and returns the 16 bits starting at
    // bit 8, so a seed always yields the same sequence.
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) & 0xffff;
    };
    int i = 0;
    double phase = 0;
    while (i < samples) {
        // 3 to 6 syllables per group, then a pause.
        const int syllables = 3 + int(next() % 4);
        for (int s = 0; s < syllables && i < samples; ++s) {
            // 180 to 319 ms; 180 ms is 2880 samples.
            const int length = rate * (180 + int(next() % 140)) / 1000;
            // The start pitch is 160 + 25*(seed%5) plus 0 to 59 Hz. The end pitch is the start
            // pitch times 0.80 to 1.19, glided linearly over the syllable.
            const double f0 = 160 + (seed % 5) * 25 + next() % 60, f1 = f0 * (0.8 + (next() % 40) / 100.0);
            for (int k = 0; k < length && i < samples; ++k, ++i) {
                const double t = double(k) / length;
                const double f = f0 + (f1 - f0) * t;
                // The phase carries over between syllables, so a pitch change does not make the
                // waveform jump.
                phase += 2 * M_PI * f / rate;
                // sin(pi*t) goes 0 to 1 to 0, so each syllable starts and ends silent.
                const double envelope = qSin(M_PI * t);
                // The harmonic weights add up to 1.0, so 9000*v stays within qint16.
                const double v = envelope * (0.6 * qSin(phase) + 0.25 * qSin(2 * phase) + 0.15 * qSin(3 * phase));
                data[i] = qToLittleEndian<qint16>(qint16(9000 * v));
            }
        }
        // A pause of 250 to 749 ms is skipped, leaving zeros. i may pass samples here, which ends
        // the loop.
        i += rate * (250 + int(next() % 500)) / 1000; // a pause
    }
    QByteArray out;
    const auto u32 = [&out](quint32 v) {
        out.append(reinterpret_cast<const char *>(&v), 4);
    };
    const auto u16 = [&out](quint16 v) {
        out.append(reinterpret_cast<const char *>(&v), 2);
    };
    out += "RIFF";
    // The RIFF size is the data size plus the 36 header bytes that follow this field.
    u32(quint32(36 + pcm.size()));
    out += "WAVEfmt ";
    // fmt chunk: 16 bytes, format 1 (PCM), 1 channel, the rate, rate*2 bytes per second, 2-byte
    // blocks, 16 bits.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(quint32(pcm.size()));
    return out + pcm;
}

bool gstReady()
{
    // A function-local static is initialised once, even with concurrent callers; later calls
    // return the stored result.
    static const bool ready = gst_init_check(nullptr, nullptr, nullptr);
    return ready;
}

QByteArray encodeMp3(const QByteArray &wav)
{
    // The directory, and both files in it, are removed when dir goes out of scope.
    QTemporaryDir dir;
    if (!dir.isValid())
        return QByteArray();
    const QString in = dir.filePath(QStringLiteral("in.wav")), out = dir.filePath(QStringLiteral("out.mp3"));
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly) || f.write(wav) != wav.size())
        return QByteArray();
    f.close();
    // Parse the WAV, convert, resample, then encode at a constant 32 kbit/s into out.mp3.
    const QByteArray description = "filesrc location=\"" + QFile::encodeName(in)
        + "\" ! wavparse ! audioconvert ! audioresample ! "
          "lamemp3enc target=bitrate bitrate=32 cbr=true ! filesink location=\""
        + QFile::encodeName(out) + '"';
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline || error) {
        if (error)
            g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return QByteArray();
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    // Waits at most 30 s for end of stream or an error. A timeout yields no message and counts as
    // failure.
    GstMessage *message
        = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // The pipeline is stopped and freed before out.mp3 is read.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    QFile result(out);
    // Any failure returns empty bytes, and voice then falls back to the WAV.
    if (!ok || !result.open(QIODevice::ReadOnly))
        return QByteArray();
    return result.readAll();
}

} // namespace

namespace SandboxRecording {

bool mp3Encoder()
{
    if (!gstReady())
        return false;
    // The lookup returns a reference, which is dropped at once; only its presence matters.
    GstElementFactory *factory = gst_element_factory_find("lamemp3enc");
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

QByteArray voice(int seconds, int seed)
{
    static std::mutex mutex;
    static std::map<std::pair<int, int>, QByteArray> made;
    std::lock_guard<std::mutex> lock(mutex);
    // operator[] inserts an empty entry, and empty means "not made yet". The lock stays held
    // through encoding, so concurrent callers for any pair wait and each pair is made once.
    QByteArray &bytes = made[{ seconds, seed }];
    if (bytes.isEmpty()) {
        const QByteArray wav = pcmWav(seconds, seed);
        // If MP3 encoding fails or is unavailable, the WAV is stored instead.
        bytes = mp3Encoder() ? encodeMp3(wav) : QByteArray();
        if (bytes.isEmpty())
            bytes = wav;
    }
    return bytes;
}

QByteArray trail(qint64 originMs, const QString &pictureBase, const QStringList &voiced)
{
    Writer w;
    w.origin = originMs;
    w.out = "version:3.10.19\n";
    // A piece lasts 60000 ms. Piece i's marker, from sender "0", is at i*60000 and is skipped for
    // empty text: voiced {"a","","c"} gives markers at 0 and 120000.
    const qint64 piece = kPieceSeconds * 1000;
    for (int i = 0; i < voiced.size(); ++i)
        if (!voiced.at(i).isEmpty())
            w.frame(
                "0", i * piece, command("record", "voice", QStringLiteral("{\"number\":\"%1\"}").arg(voiced.at(i))));

    // 0:02 the teacher opens the courseware of the lesson on fractions.
    w.frame(kTeacher, 2000,
        command("draw", "courware",
            QStringLiteral("{\"docId\":\"7002\",\"pageIndex\":\"1\",\"urls\":[\"@1.png\",\"@2.png\",\"@3.png\"]}")
                .replace(QLatin1Char('@'), pictureBase)));
    // Page 1: a circle cut in halves, then quarters, one quarter hatched.
    stroke(w, kTeacher, 6000, 4000, arc(0.30, 0.45, 0.13, 0, 2.05 * M_PI, 72), 0xd0312d);
    // Horizontal diameter of the circle centred at 0.30,0.45 with radius 0.13: x runs 0.17 to
    // 0.43.
    stroke(w, kTeacher, 12500, 1200, segment(0.17, 0.45, 0.43, 0.45), 0xd0312d);
    // Vertical diameter: 0.45 ± 0.23 covers about 0.13*16/9, matching the arc's stretched y.
    stroke(w, kTeacher, 16000, 1200, segment(0.30, 0.22, 0.30, 0.68), 0xd0312d);
    for (int k = 0; k < 6; ++k)
        stroke(w, kTeacher, 22000 + k * 900, 600, segment(0.31 + k * 0.018, 0.46, 0.31 + k * 0.018, 0.66 - k * 0.03, 6),
            0x1f6fd1);
    // The fraction 1/4.
    stroke(w, kTeacher, 31000, 700, segment(0.52, 0.22, 0.52, 0.32), 0x222222);
    stroke(w, kTeacher, 33000, 700, segment(0.48, 0.35, 0.56, 0.35), 0x222222);
    // The 4 is drawn as two joined segments; mid(1) drops the repeated joint point, giving 17
    // points.
    stroke(w, kTeacher, 35000, 900, segment(0.525, 0.37, 0.485, 0.44, 8) + segment(0.485, 0.44, 0.55, 0.44, 8).mid(1),
        0x222222);
    // The 4's down stroke, ending the fraction at 37.6 s.
    stroke(w, kTeacher, 37000, 600, segment(0.53, 0.39, 0.53, 0.50), 0x222222);
    // The student circles the hatched quarter; a wrong line is taken back.
    stroke(w, kStudent, 41000, 2500, arc(0.37, 0.56, 0.07, 0, 2 * M_PI, 40), 0x2e9d5b);
    // The student's wrong line, taken back by the undo two seconds later.
    stroke(w, kStudent, 46000, 600, segment(0.60, 0.70, 0.75, 0.72), 0x2e9d5b);
    // Undo comes from the student, whose last stroke was the wrong line just above.
    w.frame(kStudent, 48000, command("draw", "undo", QStringLiteral("{\"pageIndex\":\"1\"}")));
    // Drawn twice as wide as the other strokes.
    stroke(w, kTeacher, 52000, 2000, segment(0.60, 0.55, 0.78, 0.55, 30), 0xf29c1f, 0.007812);

    // 1:02 page 2: two halves compared, a polygon and an ellipse.
    w.frame(kTeacher, 62000, command("page", "goto", QStringLiteral("{\"page\":\"2\"}")));
    w.frame(kTeacher, 66000,
        command("draw", "polygon",
            QStringLiteral("{\"color\":\"1f6fd1\",\"trail\":[{\"x\":\"0.120000\",\"y\":\"0.300000\"},"
                           "{\"x\":\"0.360000\",\"y\":\"0.300000\"},{\"x\":\"0.360000\",\"y\":\"0.650000\"},"
                           "{\"x\":\"0.120000\",\"y\":\"0.650000\"}],\"width\":\"0.000977\"}")));
    // The line at x=0.24 splits the rectangle from 0.12 to 0.36 into two halves.
    stroke(w, kTeacher, 70000, 1500, segment(0.24, 0.30, 0.24, 0.65, 20), 0x1f6fd1);
    w.frame(kTeacher, 76000,
        command("draw", "ellipse",
            QStringLiteral("{\"angle\":\"0.000000\",\"color\":\"d0312d\",\"rectHeight\":\"0.300000\","
                           "\"rectWidth\":\"0.160000\",\"rectX\":\"0.400000\",\"rectY\":\"0.320000\","
                           "\"width\":\"0.000977\"}")));
    // Eight arcs, 4 s apart from 82 s, with radius growing by 0.004. Even k draws a half turn in
    // purple, odd k a full turn in dark grey; the last ends at 111.8 s.
    for (int k = 0; k < 8; ++k)
        stroke(w, kTeacher, 82000 + k * 4000, 1800, arc(0.48, 0.47, 0.03 + k * 0.004, 0, M_PI * (1 + k % 2), 24),
            k % 2 ? 0x222222 : 0x7a3db8);
    // The teacher clears the page and writes one half again.
    w.frame(kTeacher, 118000, command("draw", "clear", QStringLiteral("{\"pageIndex\":\"2\"}")));

    // 2:02 page 3: a blank page inserted after it for the student's answer.
    w.frame(kTeacher, 122000, command("page", "goto", QStringLiteral("{\"page\":\"3\"}")));
    stroke(w, kTeacher, 126000, 3000, arc(0.40, 0.45, 0.10, 0, 2.05 * M_PI, 60), 0x222222);
    w.frame(kTeacher, 140000, command("page", "insert", QStringLiteral("{\"page\":\"4\"}")));
    // Ten student slashes 3.2 s apart; k = 0, 3, 6 and 9 are red, the rest blue.
    for (int k = 0; k < 10; ++k)
        stroke(w, kStudent, 144000 + k * 3200, 2000, segment(0.15 + k * 0.07, 0.40, 0.18 + k * 0.07, 0.60, 16),
            k % 3 == 0 ? 0xd0312d : 0x1f6fd1);
    // The last frame: back to page 1 at 178 s.
    w.frame(kTeacher, 178000, command("page", "goto", QStringLiteral("{\"page\":\"1\"}")));
    return w.out;
}

} // namespace SandboxRecording
