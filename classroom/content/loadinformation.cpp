/*
 * Uploads pictures for the lesson. Lesson pictures go to the API's upload path, either blocking
 * (uploadImage) or in the background (uploadFileIamge); question pictures go to the lesson-plan
 * service. Each upload percent-decodes the path, opens the file, signs its fields into the query
 * and posts a one-part multipart body that owns the file. The blocking calls wait in their own
 * event loop under a limit for their kind. The background upload keeps only its latest reply and
 * reports through signals.
 */
#include "loadinformation.h"

#include "keroomcontentlog.h"
#include "keroomhttpclient.h"
#include "keroomsigning.h"

#include <studentdata.h>

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// The failure text uploadQuestionImgOSS returns in place of an address.
const char kNull[] = "str_Null";

// The one-part body of a picture upload; it owns the open file.
QHttpMultiPart *pictureBody(std::unique_ptr<QFile> file, const QString &path, const QByteArray &disposition)
{
    QHttpPart part;
    part.setRawHeader("Content-Type", LoadInforMation::contentType(path));
    part.setRawHeader("Content-Disposition", disposition);
    part.setBodyDevice(file.get());
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // The file is reparented to the body; the caller then parents the body to the reply, so the
    // reply frees all three.
    file->setParent(body);
    file.release();
    body->append(part);
    return body;
}

QJsonObject objectOf(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

bool isSuccess(const QJsonObject &answer)
{
    // An empty or non-JSON answer yields an empty object, which fails this check.
    return answer.value(QStringLiteral("result")).toString().toLower() == QLatin1String("success");
}

} // namespace

LoadInforMation::LoadInforMation(QObject *parent)
    : QObject(parent)
    , m_uploadUrl(
          QStringLiteral("http://") + KeRoom::KeHttpClient::getRunUrl(1) + QStringLiteral("/file/uploadLessonImg?"))
    , m_storeHost(KeRoom::KeHttpClient::getRunUrl(0))
    , m_network(new QNetworkAccessManager(this))
{ }

LoadInforMation::~LoadInforMation() = default;

void LoadInforMation::setTimeouts(int lessonPictureMs, int questionPictureMs)
{
    m_lessonPictureMs = lessonPictureMs;
    m_questionPictureMs = questionPictureMs;
}

QByteArray LoadInforMation::contentType(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty() || suffix == QLatin1String("jpg"))
        return QByteArrayLiteral("image/jpeg");
    return "image/" + suffix.toUtf8();
}

QString LoadInforMation::decodedPath(const QString &paths)
{
    // For example, "C%3A/a%20b.png" becomes "C:/a b.png".
    return QString::fromUtf8(QByteArray::fromPercentEncoding(paths.toUtf8()));
}

bool LoadInforMation::waitFor(QNetworkReply *reply, int limitMs)
{
    if (reply->isFinished())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    // Our own reply's end, not any reply of a shared manager.
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    limit.start(limitMs);
    loop.exec();
    // A timer that fires as the reply finishes still counts as answered. Only a reply that is
    // still running is aborted.
    if (timedOut && !reply->isFinished()) {
        reply->abort();
        return false;
    }
    return true;
}

QNetworkReply *LoadInforMation::postLessonPicture(
    QNetworkAccessManager *manager, const QString &paths, QHttpMultiPart **body)
{
    const QString path = decodedPath(paths);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        qCDebug(lcRoomContent) << "LoadInforMation cannot read" << path;
        return nullptr;
    }
    // The lesson picture fields, signed together with the standard fields into the query; the body
    // carries only the picture.
    KeRoomFields fields { { QStringLiteral("teacherId"), StudentData::instance().m_teacher.m_userId },
        { QStringLiteral("lessonId"), StudentData::requestValues().lessonId },
        { QStringLiteral("type"), QStringLiteral("TEA") } };
    KeRoomSigning::addStandard(fields);
    const QUrl url(m_uploadUrl + QString::fromLatin1(KeRoomSigning::signedQuery(fields)), QUrl::TolerantMode);
    *body = pictureBody(std::move(file), path, "form-data; name=\"image\"; filename=\"" + path.toUtf8() + '"');
    // Returns nullptr only when the file cannot be opened; otherwise the caller must parent body
    // to the returned reply.
    return manager->post(QNetworkRequest(url), *body);
}

QString LoadInforMation::uploadImage(QString paths)
{
    QHttpMultiPart *body = nullptr;
    // Uses the shared manager; waitFor listens only to this reply's own finished signal.
    QNetworkReply *reply = postLessonPicture(m_network, paths, &body);
    if (!reply) {
        emit sigUploadFileIamge(false);
        return QString();
    }
    body->setParent(reply);
    const bool answered = waitFor(reply, m_lessonPictureMs);
    // The answer is read before the deletion is scheduled; the reply stays valid until control
    // returns to an event loop.
    const QByteArray data = reply->readAll();
    const bool failed = !answered || reply->error() != QNetworkReply::NoError;
    reply->deleteLater();
    const QJsonObject answer = objectOf(data);
    const QString url = answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("url")).toString();
    // Success needs a finished reply with no error, a "result" of "success", and a non-empty
    // data.url.
    if (failed || !isSuccess(answer) || url.isEmpty()) {
        qDebug().noquote() << "LoadInforMation::uploadImage" << QString::fromUtf8(data);
        emit sigUploadFileIamge(false);
        return QString();
    }
    emit sigUploadFileIamge(true);
    emit sigSendUrlHttp(url);
    return url;
}

void LoadInforMation::uploadFileIamge(QString paths)
{
    // The previous upload ends with its manager (and its reply, file and body).
    m_uploadReply = nullptr;
    // m_uploadReply is cleared before the old manager and its reply go away.
    delete m_uploadNetwork;
    m_uploadNetwork = new QNetworkAccessManager(this);
    // The finished signal of the whole manager is connected; onUploadReadyRead picks out the
    // current reply.
    connect(m_uploadNetwork, &QNetworkAccessManager::finished, this, &LoadInforMation::onUploadReadyRead);
    QHttpMultiPart *body = nullptr;
    QNetworkReply *reply = postLessonPicture(m_uploadNetwork, paths, &body);
    if (!reply) {
        emit sigUploadFileIamge(false);
        return;
    }
    body->setParent(reply);
    // Recorded only after a successful post, so a failed open leaves no reply to match.
    m_uploadReply = reply;
    connect(reply, &QNetworkReply::errorOccurred, this, &LoadInforMation::upLoadError);
    connect(reply, &QNetworkReply::uploadProgress, this, &LoadInforMation::onUploadProgress);
}

void LoadInforMation::onUploadProgress(qint64 lens, qint64 totals)
{
    // Sent is not stored: the outcome comes with the server's answer.
    Q_UNUSED(lens)
    Q_UNUSED(totals)
}

void LoadInforMation::upLoadError(QNetworkReply::NetworkError erros)
{
    // Reported once, by the finished handler.
    qCDebug(lcRoomContent) << "LoadInforMation::upLoadError" << erros;
}

void LoadInforMation::onUploadReadyRead(QNetworkReply *reply)
{
    if (reply != m_uploadReply)
        return; // an upload that a later one replaced
    m_uploadReply = nullptr;
    // The deletion is only scheduled, so the reads and errorString below still see a live reply.
    reply->deleteLater();
    const QByteArray data = reply->readAll();
    if (reply->error() != QNetworkReply::NoError || !isSuccess(objectOf(data))) {
        qCDebug(lcRoomContent).noquote() << "LoadInforMation::uploadFileIamge" << reply->errorString()
                                         << QString::fromUtf8(data);
        emit sigUploadFileIamge(false);
        emit sigSendUrlHttp(QString());
        return;
    }
    emit sigUploadFileIamge(true);
    // Sends the whole answer body, unlike uploadImage, which sends only the extracted data.url.
    emit sigSendUrlHttp(QString::fromUtf8(data));
}

QString LoadInforMation::uploadQuestionImgOSS(
    QString planId, QString itemId, QString orderNumber, QString ImgName, QString filePath)
{
    const QString path = decodedPath(filePath);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        // A failure like any other: the board retries, then gives up.
        qCDebug(lcRoomContent) << "LoadInforMation::uploadQuestionImgOSS cannot read" << path;
        return QString::fromLatin1(kNull);
    }
    // For example, lesson "L1", plan "P", item "I", order "2" and name "a.png" give
    // "lessonPlan/baseImage/L1/P/I/question/2/a.png".
    const QString key = QStringLiteral("lessonPlan/baseImage/%1/%2/%3/question/%4/%5")
                            .arg(StudentData::requestValues().lessonId, planId, itemId, orderNumber, ImgName);
    KeRoomFields fields { { QStringLiteral("key"), key } };
    // This service is signed with only the token and timestamp, without the version fields.
    KeRoomSigning::addStandard(fields, false);
    const QUrl url(QStringLiteral("http://") + m_storeHost + QStringLiteral("/api/lesson/upload/image?")
            + QString::fromLatin1(KeRoomSigning::signedQuery(fields)),
        QUrl::TolerantMode);
    QHttpMultiPart *body = pictureBody(std::move(file), path, "form-data; name=\"file\"; filename=\"file\"");
    // Each call gets its own manager, a child of this object that is also scheduled for deletion
    // once the answer is read.
    auto *manager = new QNetworkAccessManager(this);
    QNetworkReply *reply = manager->post(QNetworkRequest(url), body);
    body->setParent(reply);
    const bool answered = waitFor(reply, m_questionPictureMs);
    const QByteArray data = reply->readAll();
    const bool failed = !answered || reply->error() != QNetworkReply::NoError;
    reply->deleteLater();
    manager->deleteLater();
    const QJsonObject answer = objectOf(data);
    // Here "data" is the address string itself, not an object holding "url".
    const QString address = answer.value(QStringLiteral("data")).toString();
    if (failed || !isSuccess(answer) || address.isEmpty()) {
        qDebug().noquote() << "LoadInforMation::uploadQuestionImgOSS" << QString::fromUtf8(data);
        return QString::fromLatin1(kNull);
    }
    return address;
}
