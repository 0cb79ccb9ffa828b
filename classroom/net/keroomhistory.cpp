/*
 * Tracks the last seq taken and its frame so that re-sends can be spotted, keeping either the text
 * line or the byte line, never both. Each isRepeat overload compares bodies from bodyAt onward and
 * converts only when the stored form differs from the incoming one. beginBatch, noteBatchCommand
 * and endBatch are called in that order.
 */
#include "keroomhistory.h"

#include <algorithm>

bool KeRoomHistory::isRepeat(const QString &seq, const QString &line, int bodyAt) const
{
    // A different seq is never a repeat, even with the same body.
    if (seq != m_lastSeq)
        return false;
    if (!m_lastLine.isNull()) {
        return QStringRef(&m_lastLine, m_lastBodyAt, m_lastLine.size() - m_lastBodyAt)
            == QStringRef(&line, bodyAt, line.size() - bodyAt);
    }
    // Converted only for a frame with the seq just taken: a re-send.
    return !m_lastBytes.isNull() && m_lastBytes.mid(m_lastBodyAt) == line.midRef(bodyAt).toUtf8();
}

bool KeRoomHistory::isRepeat(const QString &seq, const QByteArray &line, int bodyAt) const
{
    if (seq != m_lastSeq)
        return false;
    if (!m_lastBytes.isNull()) {
        return line.size() - bodyAt == m_lastBytes.size() - m_lastBodyAt
            && std::equal(line.constBegin() + bodyAt, line.constEnd(), m_lastBytes.constBegin() + m_lastBodyAt);
    }
    return !m_lastLine.isNull()
        && QStringRef(&m_lastLine, m_lastBodyAt, m_lastLine.size() - m_lastBodyAt)
        == QString::fromUtf8(line.mid(bodyAt));
}

void KeRoomHistory::remember(const QString &seq, const QString &line, int bodyAt)
{
    m_lastSeq = seq;
    m_lastLine = line;
    m_lastBytes = QByteArray();
    m_lastBodyAt = bodyAt;
}

void KeRoomHistory::remember(const QString &seq, const QByteArray &line, int bodyAt)
{
    m_lastSeq = seq;
    m_lastLine = QString();
    m_lastBytes = line;
    m_lastBodyAt = bodyAt;
}

void KeRoomHistory::beginBatch()
{
    // The batch starts from the last seq taken, which is 0 after restart or if it is not a number.
    // For example, a last seq of 40 and commands 38, 41 and 45 leave 45.
    m_batchHighest = m_lastSeq.toLongLong();
    m_batchHighestLine.clear();
}

void KeRoomHistory::noteBatchCommand(qint64 seq, const QString &line, int bodyAt)
{
    // History already applied is not asked for again.
    if (seq > m_batchHighest) {
        m_batchHighest = seq;
        m_batchHighestLine = line;
        m_batchHighestBodyAt = bodyAt;
    }
}

void KeRoomHistory::endBatch()
{
    // A batch with nothing above the start leaves the history unchanged; otherwise the recorded
    // text line replaces any stored byte line.
    if (m_batchHighest > m_lastSeq.toLongLong() && !m_batchHighestLine.isNull())
        remember(QString::number(m_batchHighest), m_batchHighestLine, m_batchHighestBodyAt);
    m_batchHighestLine.clear();
}

void KeRoomHistory::restart()
{
    m_lastSeq = QStringLiteral("0");
    m_lastLine = QString();
    m_lastBytes = QByteArray();
}
