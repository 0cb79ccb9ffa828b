/*
 * Declares the UI-facing account object that forwards to KeAccountManager. Q_INVOKABLE methods are
 * the calls the UI makes, many of them synchronous network requests behind the manager. The
 * signals mirror the manager's signals, plus download progress and download failure from the
 * installer download it owns. The stored user name and password let the login-status check run
 * later without arguments.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class KeAccountManager;
class KeInstallerDownload;

// The account as the UI sees it (UI type KeAccountManagerAdapter 1.0).
class KeAccountManagerAdapter : public QObject
{
    Q_OBJECT
public:
    // Wraps the shared KeAccountManager instance.
    explicit KeAccountManagerAdapter(QObject *parent = nullptr);
    // Wraps the given manager without taking ownership; it must outlive the adapter.
    KeAccountManagerAdapter(KeAccountManager *manager, QObject *parent);
    ~KeAccountManagerAdapter() override;

    Q_INVOKABLE void login(QString username, QString password);
    Q_INVOKABLE void saveUserInfo(QString userName, QString password, int RememberPwd, int autoLogin, int stu,
        int parentRenindHasBeShowed, int isFirstAskForLeave);
    Q_INVOKABLE QJsonArray getUserLoginInfo();
    Q_INVOKABLE void updatePassword(QString oldPwd, QString newPwd);
    // Starts the installer download only when status is true.
    Q_INVOKABLE void updateFirmware(bool status);
    Q_INVOKABLE void downLoadUpdateExe(QString url);
    Q_INVOKABLE void updateLatLng(QString lng, QString lat);
    Q_INVOKABLE int insertLeave(QString lessonId, QString reason);
    Q_INVOKABLE QJsonObject getLeaveLastCount();
    Q_INVOKABLE int getValuationResult();
    // Returns the evaluation id, not the account's userId.
    Q_INVOKABLE QString getUserId();
    Q_INVOKABLE void doUplaodLogFile();
    Q_INVOKABLE void upLoadChangeRoleEvent(QString roleText);
    Q_INVOKABLE QString getCurrentStage();

    // How a started installer ends the client; QCoreApplication::exit unless replaced.
    void setExitHandler(std::function<void(int)> handler);

signals:
    void loginStateChanged(bool loginState);
    void loginSucceed(QString message);
    void loginFailed(QString message);
    void teacherInfoChanged(QJsonObject teacherInfo);
    void linkManInfo(QJsonObject linkManData);
    void updatePasswordChanged();
    // Relayed from the installer download's progress.
    void setDownValue(int min, int max);
    void sigTokenFail();
    // The installer could not be fetched or started; the client keeps running.
    void sigDownloadFailed(QString message);

public slots:
    void onhttpReadyRead();
    void onhttpFinished();
    void onUpdateDataReadProgress(qlonglong bytesRead, qlonglong totalBytes);
    // Rechecks the login with the credentials stored by the last login call.
    void getUserLoginStatus();
    void findToken();
    void onLoginSucceed(QString message);

private:
    KeAccountManager *m_manager;
    KeInstallerDownload *m_download;
    // Trimmed copies from the last login call, used only by getUserLoginStatus.
    QString m_userName;
    QString m_password;
};
