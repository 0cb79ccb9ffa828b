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
    // Times are milliseconds since 1970: a negative one is no time.
    if (!ok || *time < 0)
        return false;
    *sender = head.left(colon).trimmed();
    *body = line.mid(close + 2);
    return true;
}

// True for a "record"/"voice" frame; number: the voice piece it announces.
bool isVoiceMark(const QString &body, QString *number)
{
    if (!body.contains(QLatin1String("\"record\"")))
        return false;
    const QJsonObject o = QJsonDocument::fromJson(body.toUtf8()).object();
    if (o.value(QLatin1String("domain")).toString() != QLatin1String("record")
        || o.value(QLatin1String("command")).toString() != QLatin1String("voice"))
        return false;
    *number = o.value(QLatin1String("content")).toObject().value(QLatin1String("number")).toVariant().toString();
    return true;
}

// The number names the piece's file in the recording's folder: a plain name
// only, never a path out of it.
bool isPlainNumber(const QString &number)
{
    if (number.isEmpty() || number.size() > 64)
        return false;
    for (const QChar c : number) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('-'))
            return false;
    }
    return true;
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
        QString number;
        if (isVoiceMark(body, &number)) {
            // A voice piece starts when the server says, wherever the line is.
            if (!isPlainNumber(number)) {
                ++m_unread;
            } else if (headed) {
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
    // The window's clock counts milliseconds in an int.
    const auto since = [origin](qint64 t) {
        return std::clamp<qint64>(t - origin, 0, kLongestMs);
    };
    for (int i = 0; i < m_events.size(); ++i)
        m_events[i].ms = since(absolute.at(i));
    for (int i = 0; i < m_voiceMarks.size(); ++i)
        m_voiceMarks[i].ms = since(markTimes.at(i));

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
