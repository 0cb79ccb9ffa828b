#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class KeHttpClient;
class QNetworkAccessManager;
class QNetworkReply;

// What the client knows and does about the signed-in user: login, profile,
// the login check, the saved login record, the version check, password,
// leave and SQ calls, the machine's location, and the small-class token.
class KeAccountManager : public QObject
{
    Q_OBJECT
public:
    static KeAccountManager *instance();
    // Tests build their own on a client of their choosing.
    explicit KeAccountManager(KeHttpClient *http, QObject *parent = nullptr);

    void login(const QString &userName, const QString &password);
    // The check after each lesson: sigTokenFail() when the platform refuses.
    void getUserLoginStatus(const QString &userName, const QString &password);

    // Synchronous; fills and returns the version object {version, update, status}.
    QJsonObject checkVersion();
    QJsonObject version() const { return m_version; }
    QJsonObject updateData() const { return m_updateData; }

    // The saved login record "Qutt.dll" beside the executable.
    QString recordPath() const;
    bool saveUserInfo(const QString &userName, const QString &password, int rememberPwd, int autoLogin, int stu,
        int parentRemindShown, int firstLeaveShown);
    QJsonArray getUserLoginInfo() const;

    void updatePassword(const QString &oldPwd, const QString &newPwd);
    int insertLeave(const QString &lessonId, const QString &reason);
    // {remainCountYear, remainCountHour} as integers, or {} on failure.
    QJsonObject getLeaveLastCount();
    int getValuationResult();
    QString evaluationId() const { return m_evaluationId; }

    // Locates the machine by its public address and collects its description.
    void locate();
    void updateLatLng(const QString &lng, const QString &lat);
    void requestMiniClassToken();
    void upLoadChangeRoleEvent(const QString &roleText);
    void doUplaodLogFile();
    QString getCurrentStage() const;

    // Pure rules, public for tests.
    static bool isLoginSuccess(const QJsonObject &answer);
    static QString loginFailureMessage(const QJsonObject &answer);
    static QJsonObject versionFromAnswer(const QJsonObject &answer, int versionCode, QJsonObject *updateData);
    static QString locationFromAnswer(const QByteArray &answer); // empty when unusable
    static QString cleanDeviceDescription(QString text);
    static int evaluationFromData(const QJsonObject &data, QString *id);

signals:
    void loginStateChanged(bool loginState);
    void loginSucceed(const QString &message);
    void loginFailed(const QString &message);
    void teacherInfoChanged(const QJsonObject &teacherInfo);
    void linkManInfo(const QJsonObject &linkManData);
    void updatePasswordChanged();
    void sigTokenFail();

public slots:
    void onGetMiniClassToken(QNetworkReply *reply);

    KeHttpClient *http() const { return m_http; }

private:
    QString apiUrl(const char *path) const;

    KeHttpClient *m_http;
    QNetworkAccessManager *m_network = nullptr;
    QJsonObject m_version;
    QJsonObject m_updateData;
    QString m_evaluationId;
};
