#include "kelessontimeline.h"

#include <keboardmodel.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// "{sender:time}#body": false when the head is not of that shape.
bool readFrame(const QString &line, QString *sender, qint64 *time, QString *body)
{
    if (!line.startsWith(QLatin1Char('{')))
        return false;
    const int close = line.indexOf(QLatin1String("}#"));
    if (close < 0)
        return false;
    const QString head = line.mid(1, close - 1);
    const int colon = head.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    bool ok = false;
    *time = head.mid(colon + 1).trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    *sender = head.left(colon).trimmed();
    *body = line.mid(close + 2);
    return true;
}

// The voice piece a "record"/"voice" frame announces; empty for other frames.
QString voiceNumber(const QString &body)
{
    if (!body.contains(QLatin1String("\"record\"")))
        return QString();
    const QJsonObject o = QJsonDocument::fromJson(body.toUtf8()).object();
    if (o.value(QLatin1String("domain")).toString() != QLatin1String("record")
        || o.value(QLatin1String("command")).toString() != QLatin1String("voice"))
        return QString();
    return o.value(QLatin1String("content")).toObject().value(QLatin1String("number")).toVariant().toString();
}

} // namespace

KeLessonTimeline::KeLessonTimeline() = default;
KeLessonTimeline::~KeLessonTimeline() = default;

void KeLessonTimeline::load(const QStringList &lines)
{
    m_events.clear();
    m_voiceMarks.clear();
    m_snapshots.clear();
    m_origin = 0;
    m_unread = 0;
    m_oldLayout = false;

    bool haveTime = false;
    qint64 last = 0;
    QVector<qint64> absolute; // frame times before the origin is known
    QVector<qint64> markTimes;
    for (const QString &raw : lines) {
        QString line = raw;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.contains(QLatin1String("domain"))) {
            if (line.contains(QLatin1String("version:2.3.2")))
                m_oldLayout = true;
            else if (line.contains(QLatin1String("version:3.10.19")))
                m_oldLayout = false;
            else if (!line.trimmed().isEmpty())
                ++m_unread;
            continue;
        }
        QString sender, body;
        qint64 time = 0;
        const bool headed = readFrame(line, &sender, &time, &body);
        if (!headed) {
            // A command without its head still belongs to the board, at the
            // time of the frame before it.
            ++m_unread;
            const int hash = line.indexOf(QLatin1String("#{"));
            body = hash >= 0 ? line.mid(hash + 1) : line;
        }
        const QString number = voiceNumber(body);
        if (!number.isEmpty()) {
            // A voice piece starts when the server says, wherever the line is.
            if (headed) {
                m_voiceMarks.append(VoiceMark { number, 0 });
                markTimes.append(time);
            }
            continue;
        }
        if (!headed || (haveTime && time < last)) {
            time = last;
        } else {
            last = time;
            haveTime = true;
        }
        m_events.append(Event { 0, sender, body });
        absolute.append(time);
    }

    // Zero is the first frame with a time, commands and voice marks alike.
    qint64 origin = 0;
    bool found = false;
    for (qint64 t : absolute + markTimes) {
        if (t && (!found || t < origin)) {
            origin = t;
            found = true;
        }
    }
    m_origin = origin;
    for (int i = 0; i < m_events.size(); ++i)
        m_events[i].ms = std::max<qint64>(0, absolute.at(i) - origin);
    for (int i = 0; i < m_voiceMarks.size(); ++i)
        m_voiceMarks[i].ms = std::max<qint64>(0, markTimes.at(i) - origin);

    // One replay from the start, keeping the board every kSnapshotEvery commands.
    KeBoardModel board;
    board.setSynchronising(true);
    m_snapshots.push_back(std::make_unique<KeBoardModel>());
    for (int i = 0; i < m_events.size(); ++i) {
        board.apply(m_events.at(i).body, m_events.at(i).sender);
        if ((i + 1) % kSnapshotEvery == 0) {
            auto snapshot = std::make_unique<KeBoardModel>();
            snapshot->copyBoard(board);
            m_snapshots.push_back(std::move(snapshot));
        }
    }
}

qint64 KeLessonTimeline::lastEventMs() const
{
    qint64 last = m_events.isEmpty() ? 0 : m_events.last().ms;
    for (const VoiceMark &m : m_voiceMarks)
        last = std::max(last, m.ms);
    return last;
}

int KeLessonTimeline::countAt(qint64 ms) const
{
    const auto it
        = std::upper_bound(m_events.cbegin(), m_events.cend(), ms, [](qint64 t, const Event &e) { return t < e.ms; });
    return int(it - m_events.cbegin());
}

void KeLessonTimeline::boardAt(qint64 ms, KeBoardModel *board) const
{
    boardAfter(countAt(ms), board);
}

void KeLessonTimeline::boardAfter(int n, KeBoardModel *board) const
{
    n = std::clamp(n, 0, int(m_events.size()));
    const int k = std::min<int>(n / kSnapshotEvery, int(m_snapshots.size()) - 1);
    board->copyBoard(*m_snapshots.at(size_t(k)));
    apply(board, k * kSnapshotEvery, n);
}

void KeLessonTimeline::apply(KeBoardModel *board, int from, int to) const
{
    to = std::min(to, int(m_events.size()));
    for (int i = std::max(0, from); i < to; ++i)
        board->apply(m_events.at(i).body, m_events.at(i).sender);
}
