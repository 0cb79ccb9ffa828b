#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The classroom's room state: what the room message handler learned about
// the lesson and its participants, read by the socket, the roster, the board
// and the media parts. One per process, on the UI thread.
class TemporaryParameter
{
public:
    static TemporaryParameter &instance();
    // A fresh room state (tests; the process uses the instance).
    TemporaryParameter();

    QString m_currentCourse; // mirror of the handler's current courseware id
    QString m_supplier = QStringLiteral("1");
    QString m_videoType = QStringLiteral("1");
    QString m_startClassTimeData; // server ms of a "startClass" found while synchronising
    QString m_userBrushPermissions = QStringLiteral("0");
    int m_lessonClock = 0;
    bool m_enterRoomStatus = false; // admitted
    bool m_lessonStarted = false;
    bool m_teacherIsOnline = false;
    bool m_astudentIsOnline = false;
    bool m_isFinishClass = false; // a participant finished: no more reconnecting
    QMap<QString, QString> m_brushPermissions;
    QString m_pageControlUserId;
    QString m_userPagePermissions = QStringLiteral("0");
    QString m_exitRequestId;
    QString m_enterRoomRequest;
    QMap<QString, QString> m_phoneType; // user id -> sysInfo
    QMap<QString, QString> m_audioQuality; // user id -> "quality,delay,lost"
    QString m_netWorkName;

    // Shared playback.
    QString m_avType, m_startTime, m_controlType, m_avUrl;
    qint64 m_avPlayStartTime = 0; // server ms of the avControl; 0 when unknown
    bool m_avAnnounced = false;

    qint64 m_lastServerTime = 0;
    QMap<QString, int> m_rememberedPages;
    // The lesson's courseware documents: name -> (document id, child document ids).
    QMap<QString, QPair<QString, QStringList>> m_coursewareDocs;
    QList<QVariantMap> m_serverList; // {"ip", "port", "udpPort"}
    bool m_handPickedAddress = false; // the user chose a route in the network view
    QString m_enterFlag = QStringLiteral("N");
    QString m_bitrate;
    QSet<uint> m_remoteUsers; // way A's other participants
};
