#pragma once

#include "student.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

// The classroom's process-wide record of the launch parameters: who and
// where, the lesson, the roster and the request credentials. Filled once at
// start-up from the launch file; read everywhere on the UI thread.
class StudentData
{
public:
    static StudentData &instance();

    // Process-wide request values read by the classroom's HTTP requests.
    struct RequestValues
    {
        QString apiVersion = QStringLiteral("2.5");
        QString appVersion = QStringLiteral("2.4.001");
        QString token;
        QString userType = QStringLiteral("TEA");
        QString lessonId;
        QString selfId;
        int isMiniClass = 0;
    };
    static RequestValues &requestValues();

    // Parses the launch file text: the lesson document, "###", the
    // connection document. Malformed parts leave the fields as they were.
    void parseLaunchText(const QString &text);

    // The server choice file "stuconfig.ini" in the data folder.
    static QString settingsPath();
    // Creates the data folder for a writer of the settings file.
    static bool ensureDataFolder();
    static QStringList lostItemKeys();
    static QString selectedItem();

    // A fresh record with the initial values (tests; the process uses one).
    StudentData();

    QList<Student> m_studentList;
    Teacher m_teacher;
    QString m_lessonId, m_apiVersion, m_appVersion, m_token;
    QString m_curriculumTitle;
    QString m_qqSign, m_channelKey;
    QString m_logTime, m_userName, m_lessonStatus;
    QString m_serverAddress, m_timeRange, m_lessonType;
    int m_port = 0;
    int m_udpPort = 5120;
    bool m_isTcpProtocol = true;
    Student m_selfStudent; // the room identity: teacher id, type "TEA"
    QString m_md5Pwd, m_sysInfo, m_mobileNo, m_deviceInfo;
    QString m_statusOne = QStringLiteral("1");
    QString m_statusTwo = QStringLiteral("0");
    QString m_preferredAddress;
    QString m_lat, m_lng;
    int m_lessonMinutes = 0;
    double m_midHeight = 0, m_midWidth = 0, m_fullWidth = 0, m_fullHeight = 0;
    QString m_programFileName, m_programPath;

    // Filled while the room runs, not from the launch file.
    QSet<QString> m_onlineUserIds;
    QMap<QString, QPair<QString, QString>> m_cameraMicrophone; // user id -> (camera, microphone)
};
