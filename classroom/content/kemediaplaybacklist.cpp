/*
 * Remembers a playback position per file name in a list that is searched from the start, and turns
 * play changes into sigAnnounce signals tagged with the window's kind. open, setPosition and ended
 * write the list, and position reads it. The static helpers convert between clock text, seconds
 * and the file name of a URL.
 */
#include "kemediaplaybacklist.h"

#include <QStringList>
#include <QUrl>

KeMediaPlaybackList::KeMediaPlaybackList(QObject *parent)
    : QObject(parent)
{ }

void KeMediaPlaybackList::setKind(const QString &kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit kindChanged();
}

int KeMediaPlaybackList::open(QString fileName, QString url, int startTime)
{
    // Only a file already in the list announces "play". A new file is recorded at its start and
    // announces nothing here.
    for (const auto &entry : qAsConst(m_positions)) {
        if (entry.first == fileName) {
            announce(QStringLiteral("play"), entry.second, url);
            return entry.second;
        }
    }
    // For example, open("a.mp3", url, -5) stores and returns 0, while a startTime of 90 is stored
    // and returned as 90.
    const int start = startTime > 0 ? startTime : 0;
    m_positions.append(qMakePair(fileName, start));
    return start;
}

void KeMediaPlaybackList::setPosition(QString fileName, int seconds)
{
    for (auto &entry : m_positions) {
        if (entry.first == fileName) {
            // Negative seconds are clamped to 0. A file not seen before is appended rather than
            // ignored.
            entry.second = std::max(0, seconds);
            return;
        }
    }
    m_positions.append(qMakePair(fileName, std::max(0, seconds)));
}

void KeMediaPlaybackList::ended(QString fileName)
{
    setPosition(fileName, 0);
}

int KeMediaPlaybackList::position(QString fileName) const
{
    for (const auto &entry : m_positions) {
        if (entry.first == fileName)
            return entry.second;
    }
    return 0;
}

void KeMediaPlaybackList::announce(QString control, int seconds, QString url)
{
    emit sigAnnounce(m_kind, control, QString::number(std::max(0, seconds)), url);
}

int KeMediaPlaybackList::secondsOf(QString clock)
{
    // For example, "1:02:03" gives (1*60+2)*60+3 = 3723 and "02:03" gives 123. "5", "1:2:3:4",
    // "a:10" and "-1:00" all give 0.
    const QStringList parts = clock.trimmed().split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return 0;
    int seconds = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0)
            return 0;
        seconds = seconds * 60 + value;
    }
    return seconds;
}

QString KeMediaPlaybackList::clockOf(int seconds)
{
    // Hours do not wrap: 3723 gives "01:02:03", and 360000 gives "100:00:00".
    seconds = std::max(0, seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString KeMediaPlaybackList::fileNameOf(QString url)
{
    const QString path = QUrl(url).path();
    // With no "/" in the path, lastIndexOf gives -1, so the whole path is returned.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}
