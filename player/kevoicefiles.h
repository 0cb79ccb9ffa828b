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
    bool present = false; // the file is there and not empty
};

namespace KeVoiceFiles {

QVector<KeVoicePiece> pieces(const QString &folder, const QVector<KeLessonTimeline::VoiceMark> &marks);

// Length of an MP3 (constant bit rate, from its first frame) or a WAV file,
// from its first bytes and its size; -1 when it cannot be told.
qint64 estimateDurationMs(const QByteArray &head, qint64 size);
qint64 estimateDurationMs(const QString &path);

} // namespace KeVoiceFiles
