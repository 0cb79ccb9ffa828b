#include "kevoicefiles.h"

#include "keplayerlog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

namespace {

using Probe = KeVoiceFiles::Probe;

Probe damaged(const char *why)
{
    Probe p;
    p.damaged = true;
    p.why = why;
    return p;
}

// Every offset and length is 64-bit and checked against the file's size
// before it is used: chunk lengths are 32-bit values from the file.
Probe wavProbe(const QByteArray &head, qint64 size)
{
    // RIFF....WAVE, then chunks: "fmt " gives the byte rate, "data" the length.
    qint64 byteRate = 0;
    qint64 at = 12;
    while (at + 8 <= head.size()) {
        const char *chunk = head.constData() + at;
        const QByteArray id(chunk, 4);
        const qint64 length = qFromLittleEndian<quint32>(chunk + 4);
        const qint64 body = at + 8;
        if (id == "data") {
            if (byteRate <= 0)
                return damaged("samples before their format");
            // A writer that streams leaves the length open (0xFFFFFFFF, or
            // more than was written): the file's end is the samples' end.
            Probe p;
            p.durationMs = std::min(length, size - body) * 1000 / byteRate;
            return p;
        }
        if (id == "fmt ") {
            if (length < 16 || body + length > size)
                return damaged("format chunk cut short");
            if (body + 12 > head.size())
                return {}; // cannot be told from the head
            byteRate = qFromLittleEndian<quint32>(chunk + 16);
            if (byteRate <= 0)
                return damaged("no byte rate");
        }
        const qint64 next = body + length + (length & 1);
        if (next > size + 1) // the last chunk's pad byte may be missing
            return damaged("chunk runs past the end");
        at = next;
    }
    if (head.size() >= size)
        return damaged("no samples");
    return {};
}

Probe mp3Probe(const QByteArray &head, qint64 size)
{
    qint64 at = 0;
    if (head.startsWith("ID3") && head.size() >= 10) {
        // Tag size: four 7-bit bytes.
        const auto b = [&head](int i) {
            return qint64(static_cast<unsigned char>(head.at(i)) & 0x7f);
        };
        at = 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9));
        if (at >= size)
            return damaged("tag runs past the end");
    }
    static const int kBitrates[2][16] = {
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1 }, // MPEG-1 layer III
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1 }, // MPEG-2/2.5 layer III
    };
    for (qint64 i = at; i + 4 <= head.size(); ++i) {
        const auto h = [&head, i](int k) {
            return static_cast<unsigned char>(head.at(int(i) + k));
        };
        if (h(0) != 0xff || (h(1) & 0xe0) != 0xe0)
            continue;
        const int version = (h(1) >> 3) & 3; // 3: MPEG-1
        const int layer = (h(1) >> 1) & 3; // 1: layer III
        const int index = h(2) >> 4;
        if (version == 1 || layer != 1 || index == 0 || index == 15)
            continue;
        const int kbps = kBitrates[version == 3 ? 0 : 1][index];
        Probe p;
        p.durationMs = (size - i) * 8 / kbps;
        return p;
    }
    return {};
}

} // namespace

namespace KeVoiceFiles {

Probe probe(const QByteArray &head, qint64 size)
{
    // The head is the start of the file: the file is at least that long.
    size = std::max<qint64>(size, head.size());
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WAVE")
        return wavProbe(head, size);
    return mp3Probe(head, size);
}

Probe probe(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return probe(file.read(kHeadBytes), file.size());
}

qint64 estimateDurationMs(const QByteArray &head, qint64 size)
{
    return probe(head, size).durationMs;
}

qint64 estimateDurationMs(const QString &path)
{
    return probe(path).durationMs;
}

QVector<KeVoicePiece> pieces(const QString &folder, const QVector<KeLessonTimeline::VoiceMark> &marks)
{
    QVector<KeVoicePiece> out;
    const QDir dir(folder);
    const auto piece = [&dir](const QString &number) {
        KeVoicePiece p;
        p.number = number;
        p.path = dir.filePath(number + QStringLiteral(".mp3"));
        const QFileInfo info(p.path);
        p.present = info.isFile() && info.size() > 0;
        if (p.present) {
            const Probe found = probe(p.path);
            if (found.damaged)
                qCWarning(lcPlayer).noquote() << "KeVoiceFiles: refused" << p.path << found.why;
            p.durationMs = found.durationMs;
            p.damaged = found.damaged;
            p.present = !found.damaged;
        }
        return p;
    };
    if (!marks.isEmpty()) {
        for (const KeLessonTimeline::VoiceMark &m : marks) {
            KeVoicePiece p = piece(m.number);
            p.startMs = m.ms;
            out << p;
        }
        return out;
    }
    // No marks: every voice file of the folder, in the order of its number.
    QStringList names = dir.entryList({ QStringLiteral("*.mp3") }, QDir::Files);
    std::sort(names.begin(), names.end(),
        [](const QString &a, const QString &b) { return a.size() != b.size() ? a.size() < b.size() : a < b; });
    qint64 start = 0;
    for (const QString &name : names) {
        KeVoicePiece p = piece(name.chopped(4));
        p.startMs = start;
        if (p.durationMs > 0)
            start += p.durationMs;
        out << p;
    }
    return out;
}

} // namespace KeVoiceFiles
