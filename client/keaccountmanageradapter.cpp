#include "keaccountmanageradapter.h"

#include "keaccountmanager.h"
#include "kehttpclient.h"
#include "keprocessvalues.h"

#include <appexit.h>
#include <processcontrol.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

KeAccountManagerAdapter::KeAccountManagerAdapter(QObject *parent)
    : KeAccountManagerAdapter(KeAccountManager::instance(), parent)
{ }

KeAccountManagerAdapter::KeAccountManagerAdapter(KeAccountManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
{
    connect(m_manager, &KeAccountManager::loginStateChanged, this, &KeAccountManagerAdapter::loginStateChanged);
    connect(m_manager, &KeAccountManager::loginFailed, this, &KeAccountManagerAdapter::loginFailed);
    connect(m_manager, &KeAccountManager::teacherInfoChanged, this, &KeAccountManagerAdapter::teacherInfoChanged);
    connect(m_manager, &KeAccountManager::linkManInfo, this, &KeAccountManagerAdapter::linkManInfo);
    connect(m_manager, &KeAccountManager::updatePasswordChanged, this, &KeAccountManagerAdapter::updatePasswordChanged);
    connect(m_manager, &KeAccountManager::loginSucceed, this, &KeAccountManagerAdapter::onLoginSucceed);
    connect(m_manager, &KeAccountManager::sigTokenFail, this, &KeAccountManagerAdapter::findToken);
}

KeAccountManagerAdapter::~KeAccountManagerAdapter()
{
    if (m_reply)
        m_reply->abort();
    if (m_partFile)
        m_partFile->remove();
}

void KeAccountManagerAdapter::login(QString username, QString password)
{
    m_userName = username.trimmed();
    m_password = password.trimmed();
    m_manager->login(m_userName, m_password);
}

void KeAccountManagerAdapter::saveUserInfo(QString userName, QString password, int RememberPwd, int autoLogin, int stu,
    int parentRenindHasBeShowed, int isFirstAskForLeave)
{
    m_manager->saveUserInfo(
        userName, password, RememberPwd, autoLogin, stu, parentRenindHasBeShowed, isFirstAskForLeave);
}

QJsonArray KeAccountManagerAdapter::getUserLoginInfo()
{
    return m_manager->getUserLoginInfo();
}

void KeAccountManagerAdapter::updatePassword(QString oldPwd, QString newPwd)
{
    m_manager->updatePassword(oldPwd, newPwd);
}

void KeAccountManagerAdapter::updateFirmware(bool status)
{
    if (status)
        downLoadUpdateExe(m_manager->updateData().value(QStringLiteral("downloadUrl")).toString());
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

void KeAccountManagerAdapter::downLoadUpdateExe(QString url)
{
    if (m_reply)
        return; // one download at a time
    if (!installerSourceAllowed(QUrl(url), m_manager->http()->baseUrl())) {
        failDownload(QStringLiteral("installer source refused: ") + QUrl(url).scheme() + QStringLiteral("://")
            + QUrl(url).host());
        return;
    }
    const QString dir = QFileInfo(keProcessValues().exePath).absolutePath();
    m_installerPath = KeProcessControl::instance().programPath(dir, QStringLiteral("renovex.exe"));
    QFile::remove(m_installerPath);

    // The installer is written beside its final name and takes that name only
    // once it has arrived whole: a broken download is never started.
    delete m_partFile;
    m_partFile = new QFile(m_installerPath + QStringLiteral(".part"), this);
    if (!m_partFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        failDownload(QStringLiteral("cannot write ") + m_partFile->fileName());
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    m_reply = m_network->get(QNetworkRequest(QUrl(url)));
    connect(m_reply, &QNetworkReply::readyRead, this, &KeAccountManagerAdapter::onhttpReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &KeAccountManagerAdapter::onhttpFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &KeAccountManagerAdapter::onUpdateDataReadProgress);
}

void KeAccountManagerAdapter::onhttpReadyRead()
{
    if (!m_reply || !m_partFile)
        return;
    const QByteArray bytes = m_reply->readAll();
    // A full disk must not leave a short installer that looks whole.
    if (m_partFile->write(bytes) != bytes.size()) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        failDownload(QStringLiteral("cannot write ") + m_partFile->fileName());
    }
}

void KeAccountManagerAdapter::onUpdateDataReadProgress(qlonglong bytesRead, qlonglong totalBytes)
{
    emit setDownValue(int(bytesRead), int(totalBytes));
}

void KeAccountManagerAdapter::failDownload(const QString &why)
{
    qWarning().noquote() << "KeAccountManagerAdapter::downLoadUpdateExe failed:" << why;
    if (m_partFile) {
        m_partFile->remove();
        m_partFile->deleteLater();
        m_partFile = nullptr;
    }
    emit sigDownloadFailed(QStringLiteral("新版本下载失败，请检查网络后重试"));
}

void KeAccountManagerAdapter::onhttpFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    qDebug() << "下载结束";
    onhttpReadyRead();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 received = m_partFile ? m_partFile->size() : 0;
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        // The error text names the address; the code is enough.
        failDownload(QStringLiteral("status %1, error %2").arg(status).arg(int(reply->error())));
        return;
    }
    if (received == 0 || (length.isValid() && length.toLongLong() != received)) {
        failDownload(QStringLiteral("received %1 of %2 bytes").arg(received).arg(length.toLongLong()));
        return;
    }
    m_partFile->close();
    if (!m_partFile->rename(m_installerPath)) {
        failDownload(QStringLiteral("cannot rename to ") + m_installerPath);
        return;
    }
    QFile::setPermissions(m_installerPath, QFile::permissions(m_installerPath) | QFile::ExeOwner | QFile::ExeUser);
    m_partFile->deleteLater();
    m_partFile = nullptr;

    if (KeProcessControl::instance().startDetached(m_installerPath, {}, QFileInfo(m_installerPath).absolutePath())) {
        if (m_exit)
            m_exit(0);
        else
            KeAppExit::request(0);
    } else {
        qDebug() << "start fail ";
        emit sigDownloadFailed(QStringLiteral("安装程序启动失败"));
    }
}

void KeAccountManagerAdapter::updateLatLng(QString lng, QString lat)
{
    m_manager->updateLatLng(lng, lat);
}
int KeAccountManagerAdapter::insertLeave(QString lessonId, QString reason)
{
    return m_manager->insertLeave(lessonId, reason);
}
QJsonObject KeAccountManagerAdapter::getLeaveLastCount()
{
    return m_manager->getLeaveLastCount();
}
int KeAccountManagerAdapter::getValuationResult()
{
    return m_manager->getValuationResult();
}
QString KeAccountManagerAdapter::getUserId()
{
    return m_manager->evaluationId();
}
void KeAccountManagerAdapter::doUplaodLogFile()
{
    m_manager->doUplaodLogFile();
}
void KeAccountManagerAdapter::upLoadChangeRoleEvent(QString roleText)
{
    m_manager->upLoadChangeRoleEvent(roleText);
}
QString KeAccountManagerAdapter::getCurrentStage()
{
    return m_manager->getCurrentStage();
}
void KeAccountManagerAdapter::getUserLoginStatus()
{
    m_manager->getUserLoginStatus(m_userName, m_password);
}
void KeAccountManagerAdapter::findToken()
{
    emit sigTokenFail();
}
void KeAccountManagerAdapter::onLoginSucceed(QString message)
{
    emit loginSucceed(message);
}
