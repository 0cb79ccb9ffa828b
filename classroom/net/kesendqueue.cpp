#include "kesendqueue.h"

#include "keroomframe.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <memory>

namespace {

// The seq of a numbered message "n#...".
QString seqOf(const QString &message)
{
    return message.left(message.indexOf(QLatin1Char('#')));
}

} // namespace

KeSendQueue::KeSendQueue(Clock clock)
    : m_clock(std::move(clock))
{
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clock = [timer] {
            return timer->elapsed();
        };
    }
}

void KeSendQueue::enqueue(const QString &body)
{
    QMutexLocker lock(&m_mutex);
    m_queue.append(Queued { body, 0 });
}

int KeSendQueue::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_queue.size();
}

bool KeSendQueue::waitedLongerThan(int ms) const
{
    return m_sentAt >= 0 && m_clock() - m_sentAt > ms;
}

QString KeSendQueue::pump(bool inRoom, bool awaitingEntry, const QString &entry)
{
    if (!inRoom && awaitingEntry && m_current == entry && waitedLongerThan(m_entryTimeout)) {
        // Nobody answered the entry: over UDP the link looks alive while the
        // entry was lost, and nothing else would ever send it again.
        restartClock();
        return entry;
    }
    if (!m_acknowledged) {
        if (waitedLongerThan(m_resendTimeout)) {
            restartClock();
            // Lost on the way or its acknowledgement was: the same seq again,
            // which the server recognises as a repeat.
            if (m_currentFromQueue && inRoom && !m_current.isEmpty())
                return m_current;
        }
        return QString();
    }
    if (!inRoom)
        return QString();
    QMutexLocker lock(&m_mutex);
    if (m_queue.isEmpty())
        return QString();
    const Queued next = m_queue.takeFirst();
    restartClock();
    const qint64 seq = next.seq > 0 ? next.seq : ++m_sequence;
    m_acknowledged = false;
    m_current = KeRoomFrame::numbered(seq, next.body);
    m_currentFromQueue = true;
    return m_current;
}

bool KeSendQueue::acknowledge(const QString &index)
{
    if (!index.isEmpty() && index != seqOf(m_current))
        return false;
    m_acknowledged = true;
    return true;
}

void KeSendQueue::handshake(const QString &message)
{
    m_current = message;
    m_currentFromQueue = false;
    m_acknowledged = false;
    restartClock();
}

void KeSendQueue::requeueCurrent()
{
    if (m_acknowledged || m_current.isEmpty() || !m_currentFromQueue)
        return;
    const int hash = m_current.indexOf(QLatin1Char('#'));
    QMutexLocker lock(&m_mutex);
    m_queue.prepend(Queued { m_current.mid(hash + 1), seqOf(m_current).toLongLong() });
}
