#pragma once

#include "kelessontimeline.h"
#include "keplayerargs.h"

#include <keboardmodel.h>

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

class KeVoiceTrack;

// The player's state for its window: the recorded lesson on a time line,
// the board at the current time, the voice in step, and the controls
// (play, pause, seek, speed). The window draws the board with KePlayerBoard.
class KePlayerController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY loaded)
    Q_PROPERTY(QString notice READ notice NOTIFY loaded)
    Q_PROPERTY(int duration READ duration NOTIFY loaded)
    Q_PROPERTY(int position READ position NOTIFY positionChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(double speed READ speed NOTIFY speedChanged)
    Q_PROPERTY(bool audible READ audible NOTIFY loaded)
    Q_PROPERTY(QString background READ background NOTIFY pageChanged)
    Q_PROPERTY(int pageNumber READ pageNumber NOTIFY pageChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pageChanged)
    Q_PROPERTY(int appliedCommands READ appliedCommands NOTIFY pageChanged)
    Q_PROPERTY(int commandCount READ commandCount NOTIFY loaded)
public:
    explicit KePlayerController(QObject *parent = nullptr);
    ~KePlayerController() override;

    // Interval of the clock's tick (how often the board and time move on).
    void setTickInterval(int ms) { m_tick.setInterval(ms); }

    // Reads the trail and the voice files the arguments name.
    void load(const KePlayerArgs &args);
    // A trail's lines and the folder of its voice files.
    void loadLines(const QString &title, const QStringList &lines, const QString &voiceFolder);
    // Says what is missing, alongside what loading found.
    void addNotice(const QString &text);

    QString title() const { return m_title; }
    QString notice() const { return m_notices.join(QStringLiteral("；")); }
    QStringList notices() const { return m_notices; }
    int duration() const { return int(m_duration); }
    int position() const;
    bool playing() const { return m_playing; }
    double speed() const { return m_speed; }
    bool audible() const;
    QString background() const;
    int pageNumber() const;
    int pageCount() const;
    int appliedCommands() const { return m_applied; }
    int commandCount() const { return m_timeline.events().size(); }

    const KeLessonTimeline &timeline() const { return m_timeline; }
    const KeBoardModel &board() const { return m_board; }
    MessageModel currentPage() const { return m_board.currentPage(); }
    KeVoiceTrack *voice() const { return m_voice; }

    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void seek(int ms);
    // 1, 1.5 or 2; false for any other.
    Q_INVOKABLE bool setSpeed(double speed);

signals:
    void loaded();
    void positionChanged();
    void playingChanged();
    void speedChanged();
    void pageChanged();

private:
    void tick();
    void moveTo(qint64 ms);

    KeLessonTimeline m_timeline;
    KeBoardModel m_board;
    KeVoiceTrack *m_voice;
    QTimer m_tick;
    QElapsedTimer m_clock; // since m_base, while playing
    qint64 m_base = 0;
    qint64 m_duration = 0;
    int m_applied = 0;
    bool m_playing = false;
    double m_speed = 1.0;
    QString m_title;
    QStringList m_notices;
};
