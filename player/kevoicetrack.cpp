/*
 * Holds the voice pieces and one QMediaPlayer, created only when some piece is present and a sound
 * output exists. follow takes the time line's time on each tick, seek, speed or play change. It
 * picks the piece under that time, loads it when the piece changes, corrects drift over kDriftMs,
 * matches the rate, and plays or pauses. A player error silences the track until setPieces
 * computes audible again.
 */
#include "kevoicetrack.h"

#include <QAudioDeviceInfo>
#include <QMediaPlayer>
#include <QUrl>

#include <cmath>

namespace {

// Further apart than this, the voice is moved to the time line.
constexpr qint64 kDriftMs = 400;

} // namespace

KeVoiceTrack::KeVoiceTrack(QObject *parent)
    : QObject(parent)
{ }

bool KeVoiceTrack::outputAvailable()
{
    if (qEnvironmentVariableIsSet("KE_PLAYER_MUTE"))
        return false;
    return !QAudioDeviceInfo::availableDevices(QAudio::AudioOutput).isEmpty();
}

void KeVoiceTrack::setPieces(const QVector<KeVoicePiece> &pieces)
{
    m_pieces = pieces;
    // With m_current reset, the next follow loads the media again, even for the same index.
    m_current = -1;
    bool any = false;
    for (const KeVoicePiece &p : m_pieces)
        any = any || p.present;
    m_audible = any && outputAvailable();
    if (m_audible && !m_player) {
        m_player = new QMediaPlayer(this, QMediaPlayer::LowLatency);
        connect(m_player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this, [this] {
            // The time line goes on without sound.
            emit failed(m_player->errorString());
            m_audible = false;
            // After an error, follow returns at once because m_audible is false.
            m_player->stop();
        });
    }
    // A new set of pieces with nothing to play stops media left from the previous set.
    if (m_player && !m_audible)
        m_player->stop();
}

int KeVoiceTrack::pieceAt(qint64 ms) const
{
    int found = -1;
    for (int i = 0; i < m_pieces.size(); ++i) {
        const KeVoicePiece &p = m_pieces.at(i);
        if (!p.present || ms < p.startMs)
            continue;
        // A later piece overrides an earlier one, and an unknown length counts as endless.
        // Example: A at 0 with unknown length and B at 5000 lasting 3000 give B at 6000 and A at
        // 9000.
        if (p.durationMs < 0 || ms < p.startMs + p.durationMs)
            found = i;
    }
    return found;
}

qint64 KeVoiceTrack::endMs() const
{
    qint64 end = 0;
    for (const KeVoicePiece &p : m_pieces)
        if (p.present && p.durationMs > 0)
            end = std::max(end, p.startMs + p.durationMs);
    return end;
}

void KeVoiceTrack::follow(qint64 ms, bool playing, double speed)
{
    if (!m_audible || !m_player)
        return;
    const int index = pieceAt(ms);
    if (index < 0) {
        // With no piece under the time, the player is paused, not stopped.
        if (m_player->state() != QMediaPlayer::StoppedState)
            m_player->pause();
        return;
    }
    const qint64 offset = ms - m_pieces.at(index).startMs;
    if (index != m_current) {
        m_current = index;
        m_player->setMedia(QUrl::fromLocalFile(m_pieces.at(index).path));
        m_player->setPosition(offset);
    } else if (std::llabs(m_player->position() - offset) > kDriftMs) {
        m_player->setPosition(offset);
    }
    if (!qFuzzyCompare(m_rate, speed)) {
        m_rate = speed;
        m_player->setPlaybackRate(speed);
    }
    if (playing && m_player->state() != QMediaPlayer::PlayingState)
        m_player->play();
    else if (!playing && m_player->state() == QMediaPlayer::PlayingState)
        m_player->pause();
}
