#pragma once

#include <QByteArray>
#include <QStringList>

// The pen-trail file format shared with the playback program: every line of
// the downloaded trail text, as UTF-8, is XOR-ed byte by byte with the
// 8-character trail key in turn, Base64-encoded and written as a serialized
// string (QDataStream).
namespace KeTrailConverter {

// The key of this deployment.
QByteArray defaultKey();

// Line ends ("\n" or "\r\n") end lines; a final line end adds no empty line.
QByteArray encode(const QByteArray &trailText, const QByteArray &key = defaultKey());

// The lines back; false (and what was read so far) on a truncated or
// malformed file.
bool decode(const QByteArray &encoded, QStringList *lines, const QByteArray &key = defaultKey());

} // namespace KeTrailConverter
