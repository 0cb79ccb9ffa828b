#pragma once

#include "kevoicefiles.h"

#include <QObject>
#include <QVector>

class QMediaPlayer;

// The lesson's voice, kept in step with the time line: the piece under the
// current time plays from where the time line is, at its speed. Without a
// sound output (a machine without one, or KE_PLAYER_MUTE set) it stays
// silent and the time line plays on its own clock.
class KeVoiceTrack : public QObject
{
    Q_OBJECT
public:
    explicit KeVoiceTrack(QObject *parent = nullptr);

    static bool outputAvailable();

    void setPieces(const QVector<KeVoicePiece> &pieces);
    const QVector<KeVoicePiece> &pieces() const { return m_pieces; }
    bool audible() const { return m_audible; }
    // The present piece that sounds at ms, -1 for none.
    int pieceAt(qint64 ms) const;
    // End of the last piece whose length is known.
    qint64 endMs() const;

    void follow(qint64 ms, bool playing, double speed);

signals:
    void failed(QString why);

private:
    QVector<KeVoicePiece> m_pieces;
    QMediaPlayer *m_player = nullptr;
    int m_current = -1;
    double m_rate = 1.0;
    bool m_audible = false;
};
