#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <limits>
#include <memory>
#include <vector>

class KeBoardModel;

// A recorded lesson on a time line: the recorded frames of the trail
// ("{sender:serverTime}#body", one a line, between version lines) with their
// times relative to the first frame, and boards kept every
// kSnapshotEvery commands so that any moment is reached by copying the
// nearest earlier board and applying at most that many commands.
class KeLessonTimeline
{
public:
    static constexpr int kSnapshotEvery = 256;
    // The latest moment of a lesson, in milliseconds since its first frame.
    static constexpr qint64 kLongestMs = std::numeric_limits<int>::max();

    struct Event
    {
        qint64 ms = 0; // since the first frame
        QString sender;
        QString body;
    };
    // Where a voice piece starts: a recorded frame of domain "record",
    // command "voice", content {"number"}.
    struct VoiceMark
    {
        QString number;
        qint64 ms = 0;
    };

    KeLessonTimeline();
    ~KeLessonTimeline();
    KeLessonTimeline(const KeLessonTimeline &) = delete;
    KeLessonTimeline &operator=(const KeLessonTimeline &) = delete;

    // Replaces the time line with the trail's lines and builds the snapshots.
    // Server times that go backwards are held at the previous time, so the
    // commands keep the order they were recorded in.
    void load(const QStringList &lines);

    const QVector<Event> &events() const { return m_events; }
    const QVector<VoiceMark> &voiceMarks() const { return m_voiceMarks; }
    // Server time (ms) of the time line's zero; 0 when there are no frames.
    qint64 origin() const { return m_origin; }
    // Time of the last frame.
    qint64 lastEventMs() const;
    // Lines that were neither a frame nor a version line, or whose frame head
    // could not be read (kept, with the previous time).
    int unreadLines() const { return m_unread; }
    // The last version line's layout: true for boards of the old client.
    bool oldLayout() const { return m_oldLayout; }

    // Number of commands at or before ms.
    int countAt(qint64 ms) const;
    // The board after the commands at or before ms.
    void boardAt(qint64 ms, KeBoardModel *board) const;
    // The board after the first n commands.
    void boardAfter(int n, KeBoardModel *board) const;
    // Applies commands [from, to) to a board that holds the first `from`.
    void apply(KeBoardModel *board, int from, int to) const;

private:
    QVector<Event> m_events;
    QVector<VoiceMark> m_voiceMarks;
    // m_snapshots[k]: the board after k * kSnapshotEvery commands.
    std::vector<std::unique_ptr<KeBoardModel>> m_snapshots;
    qint64 m_origin = 0;
    int m_unread = 0;
    bool m_oldLayout = false;
};
