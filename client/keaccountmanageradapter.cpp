/*
 * Exposes the account manager to the UI as a separate object that forwards calls and relays the
 * manager's signals. It keeps the trimmed user name and password from the last login call so
 * getUserLoginStatus can repeat the check with no arguments. It also owns a KeInstallerDownload
 * and passes the download reply callbacks and the exit handler through to it.
 */
#include "keaccountmanageradapter.h"

#include "keaccountmanager.h"
#include "kehttpclient.h"
#include "keinstallerdownload.h"
#include "keprocessvalues.h"

#include <QFileInfo>

KeAccountManagerAdapter::KeAccountManagerAdapter(QObject *parent)
    : KeAccountManagerAdapter(KeAccountManager::instance(), parent)
{ }

KeAccountManagerAdapter::KeAccountManagerAdapter(KeAccountManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_download(new KeInstallerDownload(this))
{
    connect(m_download, &KeInstallerDownload::progressChanged, this, &KeAccountManagerAdapter::setDownValue);
    connect(m_download, &KeInstallerDownload::failed, this, &KeAccountManagerAdapter::sigDownloadFailed);
    connect(m_manager, &KeAccountManager::loginStateChanged, this, &KeAccountManagerAdapter::loginStateChanged);
    connect(m_manager, &KeAccountManager::loginFailed, this, &KeAccountManagerAdapter::loginFailed);
    connect(m_manager, &KeAccountManager::teacherInfoChanged, this, &KeAccountManagerAdapter::teacherInfoChanged);
    connect(m_manager, &KeAccountManager::linkManInfo, this, &KeAccountManagerAdapter::linkManInfo);
    connect(m_manager, &KeAccountManager::updatePasswordChanged, this, &KeAccountManagerAdapter::updatePasswordChanged);
    // loginSucceed and sigTokenFail are relayed through slots that re-emit them, while the other
    // signals are connected signal to signal.
    connect(m_manager, &KeAccountManager::loginSucceed, this, &KeAccountManagerAdapter::onLoginSucceed);
    connect(m_manager, &KeAccountManager::sigTokenFail, this, &KeAccountManagerAdapter::findToken);
}

KeAccountManagerAdapter::~KeAccountManagerAdapter() = default;

void KeAccountManagerAdapter::setExitHandler(std::function<void(int)> handler)
{
    m_download->setExitHandler(std::move(handler));
}

void KeAccountManagerAdapter::login(QString username, QString password)
{
    // Trimmed values are stored before the call and reused later by getUserLoginStatus.
    m_userName = username.trimmed();
    m_password = password.trimmed();
    m_manager->login(m_userName, m_password);
}

void KeAccountManagerAdapter::saveUserInfo(QString userName, QString password, int RememberPwd, int autoLogin, int stu,
    int parentRenindHasBeShowed, int isFirstAskForLeave)
{
    // The manager's success flag is dropped; the UI gets no sign of a failed write.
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
    // The URL comes from the update data of the last successful checkVersion; without one it is
    // empty, and it is still passed to the download.
    if (status)
        downLoadUpdateExe(m_manager->updateData().value(QStringLiteral("downloadUrl")).toString());
}

void KeAccountManagerAdapter::downLoadUpdateExe(QString url)
{
    // The installer goes into the directory of the running executable, and the HTTP client's base
    // URL is passed along with it.
    m_download->start(url, m_manager->http()->baseUrl(), QFileInfo(keProcessValues().exePath).absolutePath());
}

void KeAccountManagerAdapter::onhttpReadyRead()
{
    m_download->onReadyRead();
}

void KeAccountManagerAdapter::onhttpFinished()
{
    m_download->onFinished();
}

void KeAccountManagerAdapter::onUpdateDataReadProgress(qlonglong bytesRead, qlonglong totalBytes)
{
    m_download->onProgress(bytesRead, totalBytes);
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
    // Returns the id kept by the last getValuationResult, not the account's userId; it is empty
    // until that call finds a list.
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
    // Uses the credentials from the last login call through this adapter; before any login both
    // are empty.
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
