#pragma once

#include <QList>
#include <QMutex>
#include <QString>

#include <functional>

// The handler's stop-and-wait send queue: local commands wait here, one at a
// time goes out numbered ("seq#body") and the next only after the server
// acknowledged it. An unacknowledged message goes again, same seq, after the
// resend time-out; after a drop it goes back to the front of the queue with
// its seq, so the server recognises a repeat. The clock is injectable so
// tests need not wait for the time-outs.
class KeSendQueue
{
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    explicit KeSendQueue(Clock clock = Clock());

    void setResendTimeout(int ms) { m_resendTimeout = ms; }
    void setEntryTimeout(int ms) { m_entryTimeout = ms; }

    void enqueue(const QString &body);
    int size() const;

    // What the pump sends now, "" for nothing. `inRoom`: the room answered
    // the entry; `awaitingEntry`: a live entry was sent and is not answered
    // (it is sent again after the entry time-out, `entry` being its text).
    QString pump(bool inRoom, bool awaitingEntry, const QString &entry);

    // A "response" from the server; `index` is the seq it names ("" when it
    // names none). False when it names another message: a late answer to an
    // earlier one must not release the current one.
    bool acknowledge(const QString &index);
    // The link came back or the lesson started: nothing is awaited now.
    void setAcknowledged() { m_acknowledged = true; }

    // A message of the room protocol that is not from the queue (entry,
    // synchronize, onlineState): it becomes the awaited message.
    void handshake(const QString &message);
    // The link dropped: the queued message in flight goes back to the front.
    void requeueCurrent();

    qint64 nextSequence() { return ++m_sequence; }
    qint64 sequence() const { return m_sequence; }
    QString current() const { return m_current; }
    bool isAcknowledged() const { return m_acknowledged; }

private:
    struct Queued
    {
        QString body;
        qint64 seq = 0; // kept when a message goes back into the queue after a drop
    };

    bool waitedLongerThan(int ms) const;
    void restartClock() { m_sentAt = m_clock(); }

    Clock m_clock;
    mutable QMutex m_mutex;
    QList<Queued> m_queue;
    QString m_current;
    bool m_currentFromQueue = false;
    qint64 m_sequence = 1;
    bool m_acknowledged = false;
    qint64 m_sentAt = -1; // -1: nothing sent yet
    int m_resendTimeout = 3000;
    int m_entryTimeout = 5000;
};
