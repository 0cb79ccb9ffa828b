#include "kevoicefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

namespace {

qint64 wavDuration(const QByteArray &head, qint64 size)
{
    // RIFF....WAVE, then chunks: "fmt " gives the byte rate, "data" the length.
    qint64 byteRate = 0;
    int at = 12;
    while (at + 8 <= head.size()) {
        const QByteArray id = head.mid(at, 4);
        const quint32 length = qFromLittleEndian<quint32>(head.constData() + at + 4);
        if (id == "fmt " && at + 20 <= head.size())
            byteRate = qFromLittleEndian<quint32>(head.constData() + at + 16);
        if (id == "data") {
            const qint64 data = std::min<qint64>(length, size - at - 8);
            return byteRate > 0 ? data * 1000 / byteRate : -1;
        }
        at += 8 + int(length) + int(length & 1);
    }
    return -1;
}

qint64 mp3Duration(const QByteArray &head, qint64 size)
{
    int at = 0;
    if (head.startsWith("ID3") && head.size() >= 10) {
        // Tag size: four 7-bit bytes.
        const auto b = [&head](int i) {
            return qint64(static_cast<unsigned char>(head.at(i)) & 0x7f);
        };
        at = int(10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9)));
    }
    static const int kBitrates[2][16] = {
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1 }, // MPEG-1 layer III
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1 }, // MPEG-2/2.5 layer III
    };
    for (int i = at; i + 4 <= head.size(); ++i) {
        const auto h = [&head, i](int k) {
            return static_cast<unsigned char>(head.at(i + k));
        };
        if (h(0) != 0xff || (h(1) & 0xe0) != 0xe0)
            continue;
        const int version = (h(1) >> 3) & 3; // 3: MPEG-1
        const int layer = (h(1) >> 1) & 3; // 1: layer III
        const int index = h(2) >> 4;
        if (version == 1 || layer != 1 || index == 0 || index == 15)
            continue;
        const int kbps = kBitrates[version == 3 ? 0 : 1][index];
        return (size - i) * 8 / kbps;
    }
    return -1;
}

} // namespace

namespace KeVoiceFiles {

qint64 estimateDurationMs(const QByteArray &head, qint64 size)
{
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WAVE")
        return wavDuration(head, size);
    return mp3Duration(head, size);
}

qint64 estimateDurationMs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return estimateDurationMs(file.read(64 * 1024), file.size());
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
        if (p.present)
            p.durationMs = estimateDurationMs(p.path);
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
