/*
 * Converts pen-trail text to and from the playback file format. encode splits the text into lines,
 * XORs each UTF-8 line with the repeating key, Base64-encodes it and streams it as a QString.
 * decode reverses these steps.
 */
#include "ketrailconverter.h"

#include <kedeployment.h>

#include <QDataStream>

namespace KeTrailConverter {
namespace {

QByteArray scramble(QByteArray bytes, const QByteArray &key)
{
    // An empty key leaves the bytes unchanged and avoids a modulo by zero.
    if (key.isEmpty())
        return bytes;
    // Byte i is XOR-ed with key[i % key size]. Applying this twice restores the input, so decode
    // uses the same function.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes.at(i) ^ key.at(i % key.size()));
    return bytes;
}

} // namespace

QByteArray defaultKey()
{
    return QByteArray(KeDeployment::kTrailKey);
}

QByteArray encode(const QByteArray &trailText, const QByteArray &key)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    // Both sides fix the stream version so that QString serialization matches.
    stream.setVersion(QDataStream::Qt_5_15);
    const QList<QByteArray> lines = trailText.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        // "a\nb\n" splits into "a", "b" and "", so only two lines are written.
        if (i == lines.size() - 1 && line.isEmpty())
            break; // the text ended with a line end
        if (line.endsWith('\r'))
            line.chop(1);
        // Read as UTF-8 and back, so every line carries well-formed UTF-8.
        const QByteArray utf8 = QString::fromUtf8(line).toUtf8();
        // Base64 output is ASCII, so storing it through Latin-1 loses nothing.
        stream << QString::fromLatin1(scramble(utf8, key).toBase64());
    }
    return out;
}

bool decode(const QByteArray &encoded, QStringList *lines, const QByteArray &key)
{
    lines->clear();
    QDataStream stream(encoded);
    stream.setVersion(QDataStream::Qt_5_15);
    while (!stream.atEnd()) {
        QString text;
        stream >> text;
        // A truncated or corrupt string sets a non-Ok status, and decoding stops there.
        if (stream.status() != QDataStream::Ok)
            return false;
        // Any character that is not Base64 aborts the decode instead of being skipped.
        const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return false;
        lines->append(QString::fromUtf8(scramble(*decoded, key)));
    }
    return true;
}

} // namespace KeTrailConverter
