/*
 * Keeps downloaded emoticon pictures on disk, one folder per lesson under Documents, with each
 * file named by the MD5 hex of its URL. cachedFile answers at once with a file URL when the
 * picture is on disk. Otherwise it starts a download and returns empty, and the cached signal
 * later gives the file URL. fetch runs one download per URL at a time through m_pending, keeps
 * only replies that decode as a picture and writes each file whole through QSaveFile.
 */
#include "keemoticoncache.h"

#include "keroomcontentlog.h"

#include <kewebaddress.h>

#include <studentdata.h>

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {
// An emoticon is small; anything bigger is not one.
constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
} // namespace

KeEmoticonCache *KeEmoticonCache::instance()
{
    // One cache for the process, bound to the launch lesson when first used and never deleted.
    static KeEmoticonCache *cache = new KeEmoticonCache(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), StudentData::requestValues().lessonId);
    return cache;
}

KeEmoticonCache::KeEmoticonCache(const QString &documentsFolder, const QString &lessonId, QObject *parent)
    : QObject(parent)
    , m_folder(documentsFolder + QStringLiteral("/Kelo/Emoticons/") + lessonId + QLatin1Char('/'))
    , m_network(new QNetworkAccessManager(this))
{ }

QString KeEmoticonCache::fileFor(const QString &url) const
{
    // The same URL always maps to the same file, which has no extension.
    return m_folder + QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString KeEmoticonCache::cachedFile(const QString &url)
{
    const QString file = fileFor(url);
    // Returns an empty text while the picture isn't on disk; the caller waits for cached.
    if (QFile::exists(file))
        return QUrl::fromLocalFile(file).toString();
    fetch(url);
    return QString();
}

void KeEmoticonCache::prefetch(const QStringList &urls)
{
    for (const QString &url : urls) {
        if (!QFile::exists(fileFor(url)))
            fetch(url);
    }
}

void KeEmoticonCache::fetch(const QString &url)
{
    const QUrl address(url);
    // A URL already downloading, or one that isn't a web address, starts nothing.
    if (m_pending.contains(url) || !KeWebAddress::isWeb(url))
        return;
    m_pending.insert(url);
    QNetworkReply *reply = m_network->get(QNetworkRequest(address));
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // An abort ends the reply with an error, so the finished handler drops it.
        if (received > kMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        // Removed before any early return, so a failed URL can be fetched again by a later call.
        m_pending.remove(url);
        const QByteArray data = reply->readAll();
        // Only a picture is kept: an error page would be shown for ever.
        if (reply->error() != QNetworkReply::NoError || QImage::fromData(data).isNull()) {
            qCDebug(lcRoomContent) << "KeEmoticonCache::fetch" << url << reply->errorString();
            return;
        }
        QDir().mkpath(m_folder);
        QSaveFile file(fileFor(url));
        // QSaveFile replaces the target only on commit, so a failed or short write leaves no
        // partial picture and emits nothing.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            return;
        emit cached(url, QUrl::fromLocalFile(fileFor(url)).toString());
    });
}
