#pragma once

#include <QByteArray>
#include <QString>

// Where the handler stands in the room's numbered history: the last seq it
// took (asked for again from there when it synchronises), duplicate
// detection (a repeat is the same seq with the same body, as the server
// re-sends when an acknowledgement is lost), and the highest seq a history
// batch brought. Bodies are kept as places in their lines, never copied: a
// line may be the whole recorded board.
class KeRoomHistory
{
public:
    QString lastSeq() const { return m_lastSeq; }

    // The frame "seq#...#body" with its body at bodyAt was taken just before.
    // The line is the text as received, or the UTF-8 bytes of a recorded board.
    bool isRepeat(const QString &seq, const QString &line, int bodyAt) const;
    bool isRepeat(const QString &seq, const QByteArray &line, int bodyAt) const;
    void remember(const QString &seq, const QString &line, int bodyAt);
    void remember(const QString &seq, const QByteArray &line, int bodyAt);

    // A history batch: its commands are noted one by one; when it is done
    // the highest seq it held becomes the last one taken.
    void beginBatch();
    void noteBatchCommand(qint64 seq, const QString &line, int bodyAt);
    void endBatch();

    // The live room's history starts again from index 0.
    void restart();

private:
    QString m_lastSeq = QStringLiteral("0");
    QString m_lastLine; // or
    QByteArray m_lastBytes;
    int m_lastBodyAt = 0;
    qint64 m_batchHighest = 0;
    QString m_batchHighestLine;
    int m_batchHighestBodyAt = 0;
};
