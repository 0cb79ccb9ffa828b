#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class QNetworkAccessManager;

// Emoticon pictures kept on disk for the lesson, keyed by their URL, so a
// face sent again (by us or by the room) is drawn from the file. A picture
// not held yet is fetched in the background; until it arrives the remote
// URL serves. Folder: <Documents>/Kelo/Emoticons/<lesson>/.
class KeEmoticonCache : public QObject
{
    Q_OBJECT
public:
    static KeEmoticonCache *instance();

    KeEmoticonCache(const QString &documentsFolder, const QString &lessonId, QObject *parent = nullptr);

    QString folder() const { return m_folder; }
    // "file:///..." of the cached picture, or "" (and a fetch starts) when
    // it is not held yet. Only http(s) URLs are fetched.
    QString cachedFile(const QString &url);
    // Starts fetching pictures not held yet (the emoticon panel's list).
    void prefetch(const QStringList &urls);
    // The file a URL is kept in.
    QString fileFor(const QString &url) const;

    // A download of url is under way.
    bool isFetching(const QString &url) const { return m_pending.contains(url); }

signals:
    void cached(const QString &url, const QString &fileUrl);

private:
    void fetch(const QString &url);

    QString m_folder;
    QNetworkAccessManager *m_network;
    QSet<QString> m_pending;
};
