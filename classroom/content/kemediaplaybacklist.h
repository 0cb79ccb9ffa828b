#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// What an audio or video playback window of the classroom remembers and
// tells the room: the last position of every file it played (whole seconds,
// for the life of the window; back to 0 at the end of the media), and each
// change of play, pause or stop as an announcement (kind, control, seconds,
// file URL) that the board sends to the room.
class KeMediaPlaybackList : public QObject
{
    Q_OBJECT
    // "audio" or "video".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
public:
    explicit KeMediaPlaybackList(QObject *parent = nullptr);

    QString kind() const { return m_kind; }
    void setKind(const QString &kind);

    // Opening a file: the seconds to start at. A file played before resumes
    // where it was and announces "play" there; a new one starts at
    // startTime when that is above 0, else at 0.
    Q_INVOKABLE int open(QString fileName, QString url, int startTime);
    Q_INVOKABLE void setPosition(QString fileName, int seconds);
    Q_INVOKABLE void ended(QString fileName);
    Q_INVOKABLE int position(QString fileName) const;
    Q_INVOKABLE void announce(QString control, int seconds, QString url);
    // "hh:mm:ss" (or "mm:ss") as seconds; 0 for anything else.
    Q_INVOKABLE static int secondsOf(QString clock);
    // Seconds as "hh:mm:ss".
    Q_INVOKABLE static QString clockOf(int seconds);
    // The file name of a media URL: its last path piece, percent-decoded.
    Q_INVOKABLE static QString fileNameOf(QString url);

signals:
    void kindChanged();
    void sigAnnounce(QString types, QString staues, QString times, QString address);

private:
    QString m_kind = QStringLiteral("audio");
    QList<QPair<QString, int>> m_positions;
};
