#pragma once

#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;
class StudentData;
class TemporaryParameter;

// The lists the classroom offers besides the lesson plans: the lesson's
// courseware documents, its audio and video files, the emoticon groups of the
// chat panel; and it files support tickets (work orders). The lists are
// fetched without waiting; the work order waits for its answer.
class NetworkAccessManagerInfor : public QObject
{
    Q_OBJECT
public:
    explicit NetworkAccessManagerInfor(QObject *parent = nullptr);
    // On records of its own (tests); the UI's object uses the process's.
    NetworkAccessManagerInfor(StudentData *data, TemporaryParameter *room, QObject *parent = nullptr);

    Q_INVOKABLE void getCoursewareNameInfor();
    Q_INVOKABLE void sendCoursewareNameInfor(QString names);
    Q_INVOKABLE void getVideoNameInfor();
    Q_INVOKABLE void setFileUrlName();
    Q_INVOKABLE QString getVideoFileUrlName(QString names);
    Q_INVOKABLE void getGifName(QString names);
    Q_INVOKABLE QList<QString> getGifUrlPath(int nums);
    Q_INVOKABLE void addWorkOrder(QString questionType, QString urgentType, QString content, QString fileList);

    // The kind the media picker gives a file: "2" for ".mp3", "3" for ".mp4"
    // (letter case ignored), "0" otherwise.
    Q_INVOKABLE static QString mediaKind(QString name);

    struct PageMedia
    {
        QString name, url, pageNo, docId;
    };
    QMap<QString, QPair<QString, QStringList>> documents() const { return m_documents; }
    QMap<QString, QString> lessonMedia() const { return m_lessonMedia; }
    QMap<QString, QList<PageMedia>> pageMedia() const { return m_pageMedia; }

signals:
    void sendRetInfor(QString contents);
    void sigCoursewareName(QString contents);
    void sigVideoName(QString contents);
    void sigGifUrlPathName(QString contents);
    void sigSenGroundNum(int nums);
    void sigCoursewareNameList(QList<QString>);
    void sigSendCoursewareNameInfor(QString contents);
    void sigSendVideoNameInfor(QJsonArray);
    void sigAddWorkOrder();
    void sigSendUrlHttp(QString urls);

public slots:
    void onSigCoursewareName(QString);
    void onSigVideoName(QString);
    void onSigGifUrlPathName(QString);

private:
    QString baseUrl() const;
    // The signed list request of the document and media lists (Latin-1 signing).
    void postList(QNetworkAccessManager *network, const QString &path);

    StudentData *m_data;
    TemporaryParameter *m_room;
    QNetworkAccessManager *m_docNetwork;
    QNetworkAccessManager *m_mediaNetwork;
    QNetworkAccessManager *m_gifNetwork;
    QMap<QString, QPair<QString, QStringList>> m_documents;
    QMap<QString, QString> m_lessonMedia;
    QMap<QString, QList<PageMedia>> m_pageMedia; // by document file id
    QMap<QString, QMap<int, QString>> m_gifGroups;
    QMap<QString, QString> m_fileUrlNames;
};
