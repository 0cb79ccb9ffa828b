#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QString>

class QFile;
class QHttpMultiPart;
class QNetworkAccessManager;

// Local pictures to the servers: a blocking upload that answers the
// picture's address (the work-order form), a non-blocking one that reports
// through signals (the board's screenshot), and a blocking upload of a
// question picture into the lesson-plan store.
class LoadInforMation : public QObject
{
    Q_OBJECT
public:
    explicit LoadInforMation(QObject *parent = nullptr);
    ~LoadInforMation() override;

    // The picture's address, or "" (and sigUploadFileIamge(false)).
    Q_INVOKABLE QString uploadImage(QString paths);
    // Returns at once; sigUploadFileIamge and sigSendUrlHttp report once the
    // server has answered. A second call ends the first.
    Q_INVOKABLE void uploadFileIamge(QString paths);
    // The stored picture's address, or "str_Null" on any failure.
    Q_INVOKABLE QString uploadQuestionImgOSS(
        QString planId, QString itemId, QString orderNumber, QString ImgName, QString filePath);

    // The content type a picture is sent as: "image/jpeg" without an
    // extension or for "jpg", else "image/" and the extension as it stands.
    static QByteArray contentType(const QString &path);
    // A path as the UI hands it over, percent-escapes decoded.
    static QString decodedPath(const QString &paths);

    // Time limits of the blocking uploads in milliseconds (tests shorten them).
    void setTimeouts(int lessonPictureMs, int questionPictureMs);

signals:
    void sigUploadFileIamge(bool arrys);
    void sigSendUrlHttp(QString urls);

public slots:
    void onUploadReadyRead(QNetworkReply *reply);
    void upLoadError(QNetworkReply::NetworkError erros);
    void onUploadProgress(qint64 lens, qint64 totals);

private:
    // The signed lesson-picture POST of a readable file, or nullptr.
    QNetworkReply *postLessonPicture(QNetworkAccessManager *manager, const QString &paths, QHttpMultiPart **body);
    // Waits for reply, aborting it after limitMs; false on a time-out.
    static bool waitFor(QNetworkReply *reply, int limitMs);

    QString m_uploadUrl;
    QString m_storeHost;
    QNetworkAccessManager *m_network;
    int m_lessonPictureMs = 15000;
    int m_questionPictureMs = 10000;

    // The non-blocking upload in flight.
    QNetworkAccessManager *m_uploadNetwork = nullptr;
    QNetworkReply *m_uploadReply = nullptr;
};
