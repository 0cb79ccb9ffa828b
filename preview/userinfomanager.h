#pragma once

#include <QJsonObject>
#include <QMutex>

// The launch parameters of this run ({roomId, appId, apiUrl, appKey, token}),
// filled once at start-up and read by the UI through ToolBar::getUserInfo().
class UserInfoManager
{
public:
    static UserInfoManager *getInstance();

    void setUserInfo(const QJsonObject &info);
    QJsonObject getUserInfo() const;

private:
    UserInfoManager() = default;

    mutable QMutex m_mutex;
    QJsonObject m_info;
};
