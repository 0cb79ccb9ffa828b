/*
 * Serves the preview window's calls for launch parameters and media files. Launch parameters come
 * from the UserInfoManager singleton. downLoadAVCourseware maps a media address to a cache name in
 * the media folder and returns an existing entry at once. Otherwise it streams the body through a
 * QSaveFile while a local event loop waits, and m_timer bounds the wait. The signals mark the
 * start of a network fetch and then its success or failure.
 */
#include "toolbar.h"

#include "kepreviewlog.h"
#include "userinfomanager.h"

#include <keredact.h>

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

ToolBar::ToolBar(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // Single-shot with 60 s by default; each download restarts it.
    m_timer->setSingleShot(true);
    m_timer->setInterval(60000);
}

void ToolBar::setTimeoutMs(int ms)
{
    m_timer->setInterval(ms);
}

QJsonObject ToolBar::getUserInfo()
{
    return UserInfoManager::getInstance()->getUserInfo();
}

QString ToolBar::mediaFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/KELO/Media/");
}

QString ToolBar::cacheFileName(const QString &mediaUrl)
{
    // left(-1) returns the whole text, so an address without '?' is kept entire.
    const QString address = mediaUrl.left(mediaUrl.indexOf(QLatin1Char('?')));
    QString name = address.mid(address.lastIndexOf(QLatin1Char('/')) + 1);
    // The name comes from the service: nothing in it may climb out of the
    // folder or trouble the file system.
    for (QChar &c : name) {
        // isLetterOrNumber accepts non-ASCII letters as well. Slashes, spaces and colons become
        // '_', so "a b/.." cannot name a parent folder.
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_')))
            c = QLatin1Char('_');
    }
    const QByteArray hash = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    // Only the last 80 characters of the name are kept, which preserves the suffix. An address
    // ending in '/' yields just the hash and '_'.
    return QString::fromLatin1(hash) + QLatin1Char('_') + name.right(80);
}

QString ToolBar::downLoadAVCourseware(QString mediaUrl)
{
    const QString folder = mediaFolder();
    if (!QDir().mkpath(folder)) {
        qCWarning(lcPreview).noquote() << "ToolBar::downLoadAVCourseware cannot make" << folder;
        emit sigDowloadAVFail();
        return {};
    }
    const QString localPath = folder + cacheFileName(mediaUrl);
    // A cache hit emits no signal and touches no network.
    if (QFileInfo::exists(localPath))
        return localPath;

    // The body goes into a temporary file beside the entry and takes the
    // entry's name only when it is whole: an interrupted download leaves no
    // cache entry that would later play as the file.
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPreview).noquote() << "ToolBar::downLoadAVCourseware cannot write" << localPath
                                       << file.errorString();
        emit sigDowloadAVFail();
        return {};
    }

    // Emitted only when a real fetch begins, after the folder and the temporary file are ready.
    emit sigLoadingAV();
    // TLS as everywhere else: the certificate must be valid for the host.
    QNetworkRequest request { QUrl(mediaUrl) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));

    bool written = true;
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    bool timedOut = false;
    // Each chunk is written as it arrives, so the body is never held whole. After the first short
    // write, later chunks are read and dropped, and the failure is reported after the loop.
    connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        const QByteArray chunk = reply->readAll();
        if (written && file.write(chunk) != chunk.size())
            written = false;
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // m_timer is a member, so setTimeoutMs also affects a download that is already waiting.
    connect(m_timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    m_timer->start();
    loop.exec();

    // Abort stops the transfer. cancelWriting makes the coming commit-less end discard the
    // temporary file.
    if (timedOut || !reply->isFinished()) {
        reply->abort();
        file.cancelWriting();
        qCWarning(lcPreview).noquote() << "ToolBar::downLoadAVCourseware timed out" << KeRedact::url(mediaUrl);
        emit sigDowloadAVFail();
        return {};
    }
    if (reply->error() != QNetworkReply::NoError) {
        file.cancelWriting();
        qCWarning(lcPreview).noquote() << "ToolBar::downLoadAVCourseware" << reply->error() << KeRedact::url(mediaUrl);
        emit sigDowloadAVFail();
        return {};
    }
    // Bytes that arrived together with finished are not seen by readyRead, so they are written
    // here.
    const QByteArray rest = reply->readAll();
    if (written && file.write(rest) != rest.size())
        written = false;
    // commit gives the temporary file the entry's name. Only after that may a later call find it
    // through QFileInfo::exists.
    if (!written || !file.commit()) {
        qCWarning(lcPreview).noquote() << "ToolBar::downLoadAVCourseware cannot write" << localPath
                                       << file.errorString();
        emit sigDowloadAVFail();
        return {};
    }
    emit sigDowloadAVSuccess();
    return localPath;
}
