/*
 * Turns a trail file into lines and a status. An empty path or a file that cannot be opened stays
 * Missing, and whitespace-only content is Empty. A ".encrypt" file is decoded with the key, giving
 * Damaged when decoding fails; any other file is split into UTF-8 lines.
 */
#include "ketrailreader.h"

#include <ketrailconverter.h>

#include <QFile>

KeTrailReader::Result KeTrailReader::read(const QString &path)
{
    return read(path, KeTrailConverter::defaultKey());
}

KeTrailReader::Result KeTrailReader::read(const QString &path, const QByteArray &key)
{
    Result out;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty()) {
        out.status = Empty;
        return out;
    }
    if (path.endsWith(QLatin1String(".encrypt"))) {
        out.status = KeTrailConverter::decode(bytes, &out.lines, key) ? Ok : Damaged;
    } else {
        // Carriage returns before line feeds are dropped, and a final newline adds no empty line:
        // "a\r\nb\n" gives "a" and "b".
        for (const QByteArray &line : bytes.split('\n'))
            out.lines << QString::fromUtf8(line.endsWith('\r') ? line.chopped(1) : line);
        if (!out.lines.isEmpty() && out.lines.last().isEmpty())
            out.lines.removeLast();
        out.status = Ok;
    }
    return out;
}
