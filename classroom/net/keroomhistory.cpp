#include "keroomhistory.h"

bool KeRoomHistory::isRepeat(const QString &seq, const QString &line, int bodyAt) const
{
    if (seq != m_lastSeq || m_lastLine.isNull())
        return false;
    return QStringRef(&m_lastLine, m_lastBodyAt, m_lastLine.size() - m_lastBodyAt)
        == QStringRef(&line, bodyAt, line.size() - bodyAt);
}

void KeRoomHistory::remember(const QString &seq, const QString &line, int bodyAt)
{
    m_lastSeq = seq;
    m_lastLine = line;
    m_lastBodyAt = bodyAt;
}

void KeRoomHistory::beginBatch()
{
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
    if (m_batchHighest > m_lastSeq.toLongLong() && !m_batchHighestLine.isNull())
        remember(QString::number(m_batchHighest), m_batchHighestLine, m_batchHighestBodyAt);
    m_batchHighestLine.clear();
}

void KeRoomHistory::restart()
{
    m_lastSeq = QStringLiteral("0");
    m_lastLine.clear();
}
