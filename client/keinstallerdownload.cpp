/*
 * Downloads an installer into a ".part" file beside its final path, checks the reply's status and
 * length, renames the file into place, starts it detached and then ends the client. start() checks
 * the source, opens the part file and connects the reply's readyRead, finished and
 * downloadProgress signals to the three handlers. onReadyRead appends each chunk, and onFinished
 * validates the result and launches it. m_reply and m_partFile are the shared state: a non-null
 * m_reply means a download is running, and failDownload removes and drops the part file before
 * emitting failed.
 */
#include "keinstallerdownload.h"

#include "keclientlog.h"

#include <appexit.h>
#include <processcontrol.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

KeInstallerDownload::KeInstallerDownload(QObject *parent)
    : QObject(parent)
{ }

KeInstallerDownload::~KeInstallerDownload()
{
    // Aborts a running transfer and deletes any part file left behind, so a destroyed downloader
    // leaves no partial installer.
    if (m_reply)
        m_reply->abort();
    if (m_partFile)
        m_partFile->remove();
}

// A program is fetched to be run: only over TLS, or from the service host
// the run configuration names.
static bool installerSourceAllowed(const QUrl &url, const QString &serviceBase)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    const QUrl service(serviceBase);
    return scheme == QLatin1String("http") && !url.host().isEmpty()
        && url.host().compare(service.host(), Qt::CaseInsensitive) == 0 && url.port(80) == service.port(80);
}

void KeInstallerDownload::start(const QString &url, const QString &serviceBase, const QString &programDir)
{
    if (m_reply)
        return; // one download at a time
    if (!installerSourceAllowed(QUrl(url), serviceBase)) {
        // The log names only the scheme and the host, so the path and query of the URL stay out of
        // it.
        failDownload(QStringLiteral("installer source refused: ") + QUrl(url).scheme() + QStringLiteral("://")
            + QUrl(url).host());
        return;
    }
    // An older file at the final name is removed first, because the rename at the end cannot
    // replace an existing file.
    m_installerPath = KeProcessControl::instance().programPath(programDir, QStringLiteral("renovex.exe"));
    QFile::remove(m_installerPath);

    // The installer is written beside its final name and takes that name only
    // once it has arrived whole: a broken download is never started.
    delete m_partFile;
    m_partFile = new QFile(m_installerPath + QStringLiteral(".part"), this);
    // Truncate empties a part file left at the same path by an earlier run.
    if (!m_partFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        failDownload(QStringLiteral("cannot write ") + m_partFile->fileName());
        return;
    }
    // The network manager is created on first use and reused by later downloads.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    m_reply = m_network->get(QNetworkRequest(QUrl(url)));
    connect(m_reply, &QNetworkReply::readyRead, this, &KeInstallerDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &KeInstallerDownload::onFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &KeInstallerDownload::onProgress);
}

void KeInstallerDownload::onReadyRead()
{
    if (!m_reply || !m_partFile)
        return;
    const QByteArray bytes = m_reply->readAll();
    // A full disk must not leave a short installer that looks whole.
    if (m_partFile->write(bytes) != bytes.size()) {
        // m_reply is cleared and the reply is disconnected before the abort. This keeps the
        // abort's finished signal from reaching onFinished and reporting the failure a second
        // time.
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        failDownload(QStringLiteral("cannot write ") + m_partFile->fileName());
    }
}

void KeInstallerDownload::onProgress(qlonglong bytesRead, qlonglong totalBytes)
{
    // Forwards the counts as ints; totalBytes is -1 when the server sends no length.
    emit progressChanged(int(bytesRead), int(totalBytes));
}

void KeInstallerDownload::failDownload(const QString &why)
{
    qCWarning(lcClient).noquote() << "KeAccountManagerAdapter::downLoadUpdateExe failed:" << why;
    if (m_partFile) {
        m_partFile->remove();
        m_partFile->deleteLater();
        m_partFile = nullptr;
    }
    // Only this fixed user-facing text is emitted; the reason goes to the log alone.
    emit failed(QStringLiteral("新版本下载失败，请检查网络后重试"));
}

void KeInstallerDownload::onFinished()
{
    // Taking the reply and clearing m_reply first makes a repeated finished signal return early,
    // and lets start() accept a new download. deleteLater keeps the reply readable until this
    // handler returns.
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    qDebug() << "下载结束";
    onReadyRead();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // The size actually written to disk is the one checked, not the size the network reported.
    const qint64 received = m_partFile ? m_partFile->size() : 0;
    // Any network error or any status other than 200, redirects included, ends the download.
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        // The error text names the address; the code is enough.
        failDownload(QStringLiteral("status %1, error %2").arg(status).arg(int(reply->error())));
        return;
    }
    // An empty body always fails. A Content-Length that disagrees also fails: a header of 1000
    // with 900 bytes on disk gives "received 900 of 1000 bytes". Without the header, only
    // emptiness is checked.
    if (received == 0 || (length.isValid() && length.toLongLong() != received)) {
        failDownload(QStringLiteral("received %1 of %2 bytes").arg(received).arg(length.toLongLong()));
        return;
    }
    // The file is closed before the rename so that every buffered byte is on disk under the final
    // name.
    m_partFile->close();
    if (!m_partFile->rename(m_installerPath)) {
        failDownload(QStringLiteral("cannot rename to ") + m_installerPath);
        return;
    }
    // Adds execute permission for the owner and user to whatever permissions the file already had.
    QFile::setPermissions(m_installerPath, QFile::permissions(m_installerPath) | QFile::ExeOwner | QFile::ExeUser);
    m_partFile->deleteLater();
    m_partFile = nullptr;

    // The installer runs from its own folder. Once it has started, the client exits with code 0
    // through the handler, or through the application's exit request when no handler is set.
    if (KeProcessControl::instance().startDetached(m_installerPath, {}, QFileInfo(m_installerPath).absolutePath())) {
        if (m_exit)
            m_exit(0);
        else
            KeAppExit::request(0);
    } else {
        qDebug() << "start fail ";
        // The installer stays in place after a failed start, and a different message tells the
        // user what went wrong.
        emit failed(QStringLiteral("安装程序启动失败"));
    }
}
