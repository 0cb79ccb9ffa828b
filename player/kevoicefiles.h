#pragma once

#include "kelessontimeline.h"

#include <QString>
#include <QVector>

// The voice pieces of a recording, in the trail's folder as <number>.mp3.
// Where the trail marks a piece's start, it starts there; pieces the trail
// does not mark follow each other from the start of the lesson, each as
// long as its file says.
struct KeVoicePiece
{
    QString number;
    QString path;
    qint64 startMs = 0;
    qint64 durationMs = -1; // -1: unknown
    bool present = false; // the file is there, not empty and not damaged
    bool damaged = false; // the file is there but its own structure is broken: not played
};

namespace KeVoiceFiles {

// How much of a file's start is read to tell its kind and length.
constexpr qint64 kHeadBytes = 64 * 1024;

struct Probe
{
    qint64 durationMs = -1; // -1: cannot be told
    bool damaged = false; // a WAV whose chunks do not fit the file, an MP3 tag longer than the file
    const char *why = ""; // what is damaged, for the log
};

QVector<KeVoicePiece> pieces(const QString &folder, const QVector<KeLessonTimeline::VoiceMark> &marks);

// An MP3 (constant bit rate, from its first frame) or a WAV file, from its
// first bytes and its size.
Probe probe(const QByteArray &head, qint64 size);
Probe probe(const QString &path);
// The length alone; -1 when it cannot be told.
qint64 estimateDurationMs(const QByteArray &head, qint64 size);
qint64 estimateDurationMs(const QString &path);

} // namespace KeVoiceFiles
