/*
 * Holds one process-wide copy of the launch parameters. The mutex lets setUserInfo and getUserInfo
 * run on any thread, and each read returns a copy.
 */
#include "userinfomanager.h"

#include <QMutexLocker>

UserInfoManager *UserInfoManager::getInstance()
{
    // Lives until the process ends.
    static UserInfoManager *instance = new UserInfoManager;
    return instance;
}

void UserInfoManager::setUserInfo(const QJsonObject &info)
{
    QMutexLocker lock(&m_mutex);
    m_info = info;
}

QJsonObject UserInfoManager::getUserInfo() const
{
    QMutexLocker lock(&m_mutex);
    return m_info;
}
