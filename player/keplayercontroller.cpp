/*
 * Drives playback from a wall clock. The position is m_base plus the elapsed time scaled by speed,
 * capped at the duration. Each 40 ms tick turns the position into a count of time-line commands,
 * applies only the new ones to the board and steers the voice to the same time. Seeks go through
 * moveTo, which applies a short forward run or rebuilds the board from a snapshot. Every change of
 * speed, seek or pause first re-bases m_base and restarts m_clock, so elapsed time is never
 * counted twice.
 */
#include "keplayercontroller.h"

#include "keplayerlog.h"
#include "ketrailreader.h"
#include "kevoicetrack.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>

KePlayerController::KePlayerController(QObject *parent)
    : QObject(parent)
    , m_voice(new KeVoiceTrack(this))
{
    m_tick.setInterval(40);
    connect(&m_tick, &QTimer::timeout, this, &KePlayerController::tick);
    connect(m_voice, &KeVoiceTrack::failed, this, [this](const QString &why) {
        qCWarning(lcPlayer).noquote() << "KePlayerController: voice" << why;
        addNotice(QStringLiteral("语音无法播放"));
    });
}

KePlayerController::~KePlayerController() = default;

void KePlayerController::addNotice(const QString &text)
{
    // Repeated notices are dropped. loaded is emitted because the notice property notifies through
    // it.
    if (m_notices.contains(text))
        return;
    m_notices << text;
    emit loaded();
}

void KePlayerController::load(const KePlayerArgs &args)
{
    const QString path = args.trailPath();
    const KeTrailReader::Result trail = KeTrailReader::read(path);
    qCDebug(lcPlayer).noquote() << "KePlayerController::load" << path << trail.status << trail.lines.size();
    // The lines are loaded whatever the status, so whatever was read still plays. The trail
    // notices come after, because loadLines clears the notices.
    loadLines(args.title, trail.lines, args.trailFolder);
    switch (trail.status) {
    case KeTrailReader::Missing:
        addNotice(QStringLiteral("缺少板书记录"));
        break;
    case KeTrailReader::Empty:
        addNotice(QStringLiteral("板书记录为空"));
        break;
    case KeTrailReader::Damaged:
        addNotice(QStringLiteral("板书记录不完整"));
        break;
    case KeTrailReader::Ok:
        break;
    }
}

void KePlayerController::loadLines(const QString &title, const QStringList &lines, const QString &voiceFolder)
{
    // Stops the clock, timer and voice before the time line and pieces are replaced under them.
    pause();
    m_title = title;
    m_notices.clear();
    m_timeline.load(lines);
    m_voice->setPieces(KeVoiceFiles::pieces(voiceFolder, m_timeline.voiceMarks()));

    QStringList missing, damaged;
    bool anyVoice = false;
    for (const KeVoicePiece &p : m_voice->pieces()) {
        if (p.damaged)
            damaged << p.number;
        else if (!p.present)
            missing << p.number;
        // Only pieces that are present (there, not empty, not damaged) count as voice.
        anyVoice = anyVoice || p.present;
    }
    // A damaged piece is left out; the rest plays.
    if (!damaged.isEmpty())
        m_notices << QStringLiteral("语音文件损坏 %1").arg(damaged.join(QLatin1Char(',')));
    if (!missing.isEmpty())
        m_notices << QStringLiteral("缺少语音 %1").arg(missing.join(QLatin1Char(',')));
    else if (!anyVoice && damaged.isEmpty())
        m_notices << QStringLiteral("没有语音");
    if (anyVoice && !m_voice->audible())
        m_notices << QStringLiteral("没有声音设备，静音播放");

    // A voice file may claim to last for years; the clock stops where the time line ends.
    m_duration = std::min(std::max(m_timeline.lastEventMs(), m_voice->endMs()), KeLessonTimeline::kLongestMs);
    m_base = 0;
    m_applied = 0;
    // Rebuilds the board as it is before any command, matching m_applied of 0.
    m_timeline.boardAfter(0, &m_board);
    emit loaded();
    emit positionChanged();
    emit pageChanged();
}

int KePlayerController::position() const
{
    if (!m_playing)
        return int(m_base);
    // Example: base 10000, 2000 ms elapsed at speed 1.5 gives 13000, capped at the duration.
    return int(std::min<qint64>(m_duration, m_base + qint64(m_clock.elapsed() * m_speed)));
}

bool KePlayerController::audible() const
{
    return m_voice->audible();
}

QString KePlayerController::background() const
{
    return m_board.currentPage().bgimg;
}

int KePlayerController::pageNumber() const
{
    return m_board.currentPage().currentPage + 1;
}

int KePlayerController::pageCount() const
{
    return m_board.currentPage().totalPage;
}

void KePlayerController::play()
{
    if (m_playing)
        return;
    // Playing at or past the end starts again from 0.
    if (m_base >= m_duration)
        moveTo(0); // from the start again
    m_playing = true;
    m_clock.start();
    m_tick.start();
    m_voice->follow(m_base, true, m_speed);
    emit playingChanged();
}

void KePlayerController::pause()
{
    if (!m_playing)
        return;
    // The position is frozen while m_playing is still true, because position() reads the clock
    // only while playing.
    m_base = position();
    m_playing = false;
    m_tick.stop();
    m_voice->follow(m_base, false, m_speed);
    emit playingChanged();
    emit positionChanged();
}

void KePlayerController::toggle()
{
    if (m_playing)
        pause();
    else
        play();
}

void KePlayerController::seek(int ms)
{
    moveTo(std::clamp<qint64>(ms, 0, m_duration));
}

bool KePlayerController::setSpeed(double speed)
{
    if (!qFuzzyCompare(speed, 1.0) && !qFuzzyCompare(speed, 1.5) && !qFuzzyCompare(speed, 2.0))
        return false;
    // Re-basing before the speed changes counts the time already elapsed at the old speed.
    // Example: 4000 ms at 1.0, then a switch to 2.0, gives base 4000, and 1000 ms later the
    // position is 6000.
    m_base = position();
    m_clock.restart();
    m_speed = speed;
    m_voice->follow(m_base, m_playing, m_speed);
    emit speedChanged();
    return true;
}

void KePlayerController::tick()
{
    const qint64 now = position();
    // At the end, moveTo applies the remaining commands and pause stops the timer. Since
    // position() caps at the duration, the pause keeps m_base at the end.
    if (now >= m_duration) {
        moveTo(m_duration);
        pause();
        return;
    }
    const int n = m_timeline.countAt(now);
    // Only the commands between m_applied and n are applied, and pageChanged fires only when some
    // were.
    if (n != m_applied) {
        m_timeline.apply(&m_board, m_applied, n);
        m_applied = n;
        emit pageChanged();
    }
    m_voice->follow(now, m_playing, m_speed);
    emit positionChanged();
}

void KePlayerController::moveTo(qint64 ms)
{
    m_base = ms;
    m_clock.restart();
    const int n = m_timeline.countAt(ms);
    if (n != m_applied) {
        // Forward by a few commands: apply them; anything else: from the nearest snapshot.
        if (n > m_applied && n - m_applied <= KeLessonTimeline::kSnapshotEvery)
            m_timeline.apply(&m_board, m_applied, n);
        else
            m_timeline.boardAfter(n, &m_board);
        m_applied = n;
        emit pageChanged();
    }
    // The voice follows even while paused, so a seek moves the paused voice too.
    m_voice->follow(ms, m_playing, m_speed);
    emit positionChanged();
}
