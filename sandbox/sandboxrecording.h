#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Recordings of finished demo lessons, made on the spot: the pen trail as
// the platform stores it (one recorded frame "{sender:serverTime}#body" a
// line, with the server times a lesson's commands have) and the voice
// pieces. The trail marks where each voiced piece starts with a frame of
// domain "record", command "voice".
namespace SandboxRecording {

constexpr int kPieces = 3;
constexpr int kPieceSeconds = 60;

// originMs: server time of the first frame; pictureBase: address the
// courseware pictures are under ("http://host/demo/courseware/");
// voiced: the numbers of the pieces that have a voice, in order, one per
// piece (empty text for a piece without).
QByteArray trail(qint64 originMs, const QString &pictureBase, const QStringList &voiced);

// A piece of voice: seconds of a voice-like tone (syllables and pauses)
// whose pitch follows seed; MP3 (32 kbit/s, constant) when GStreamer's MP3
// encoder is there, WAV otherwise. The same seed gives the same bytes.
QByteArray voice(int seconds, int seed);
bool mp3Encoder();

} // namespace SandboxRecording
