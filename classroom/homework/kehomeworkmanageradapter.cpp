/*
 * Wraps the homework HTTP service for the classroom screens. Each public call builds its fields
 * and hands them to send. send adds the token and timestamp from StudentData::requestValues, plus
 * appVersion and userType when asked, signs the fields with KeRoomSigning and posts them as
 * multipart through the shared KeHttpClient, waiting for the reply. Depending on the call, the
 * reply is judged by one of three tests: the result contains "success", the result equals it, or
 * the raw text holds it. uploadImage instead signs its fields into the query string and hands over
 * the file separately.
 */
#include "kehomeworkmanageradapter.h"

#include "kehomeworklog.h"

#include <keroomhttpclient.h>

#include <kedeployment.h>
#include <studentdata.h>

#include <QDebug>
#include <QJsonDocument>
#include <QUrl>

namespace {

QJsonObject objectOf(const QByteArray &reply)
{
    return QJsonDocument::fromJson(reply).object();
}

// Lower-cased first, so "SUCCESS" and "Success" both read as "success"; a missing result reads as
// empty and fails every test.
QString resultOf(const QJsonObject &reply)
{
    return reply.value(QLatin1String("result")).toString().toLower();
}

// The three ways the service's answers are read.
bool resultContains(const QJsonObject &reply)
{
    // The loosest test: any result text holding the word passes.
    return resultOf(reply).contains(QLatin1String("success"));
}

bool resultEquals(const QJsonObject &reply)
{
    return resultOf(reply) == QLatin1String("success");
}

bool textContains(const QByteArray &reply)
{
    // Matches the raw bytes only in this compact form, lower-case and with no spaces around the
    // colon; the reply is not parsed.
    return reply.contains("\"result\":\"success\"");
}

bool truthOf(const QJsonValue &value)
{
    // A string counts only as "true" or "1"; other JSON values go through QVariant, so true or a
    // non-zero number passes and null fails.
    if (value.isString())
        return value.toString() == QLatin1String("true") || value.toString() == QLatin1String("1");
    return value.toVariant().toBool();
}

} // namespace

KeHomeWorkManagerAdapter::KeHomeWorkManagerAdapter(QObject *parent)
    : QObject(parent)
    , m_http(KeRoom::KeHttpClient::instance())
{
    // Signal to signal: the client is shared, so each adapter re-emits every timeout the client
    // reports, not only those of its own requests.
    connect(m_http, &KeRoom::KeHttpClient::onRequstTimerOut, this, &KeHomeWorkManagerAdapter::requestTimerOut);
}

int KeHomeWorkManagerAdapter::toInteger(const QString &text)
{
    bool ok = false;
    // Base 10 only: "3000000000" overflows int and "12a" is no number, so both give 0.
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// The path is appended as given, so "getAnswerCard" ends the address with
// /api/homework/getAnswerCard and "uploadImage?" leaves the query open for the signed fields.
QString KeHomeWorkManagerAdapter::homework(const QString &path) const
{
    // The homework service is configured like the other services; never a
    // fixed development address.
    return QStringLiteral("http://")
        + KeRoom::KeHttpClient::serviceHost(QStringLiteral("homework"), QString::fromUtf8(KeDeployment::kHomeworkHost))
        + QStringLiteral("/api/homework/") + path;
}

// fields is a copy, so the additions stay out of the caller's map; sign runs after every
// insertion, so the signature covers the token, the timestamp and the optional fields.
QByteArray KeHomeWorkManagerAdapter::send(const QString &url, KeRoomFields fields, bool app, bool user)
{
    const StudentData::RequestValues &values = StudentData::requestValues();
    fields.insert(QStringLiteral("token"), values.token);
    fields.insert(QStringLiteral("timestamp"), KeRoomSigning::timestamp());
    if (app)
        fields.insert(QStringLiteral("appVersion"), values.appVersion);
    if (user)
        fields.insert(QStringLiteral("userType"), values.userType);
    KeRoomSigning::sign(fields);
    return m_http->httpPostMultipart(url, fields);
}

QJsonObject KeHomeWorkManagerAdapter::getLessonWorkList(QString pageIndex, QString lessonWorkStatus)
{
    // Goes to the address from getRunUrl(1) rather than the homework service, with ten items a
    // page; the parsed reply is returned even when the test fails.
    const QByteArray reply = send(
        QStringLiteral("http://") + KeRoom::KeHttpClient::getRunUrl(1) + QStringLiteral("/homework/getLessonWorkList"),
        { { QStringLiteral("pageIndex"), toInteger(pageIndex) }, { QStringLiteral("pageSize"), 10 },
            { QStringLiteral("lessonWorkStatus"), lessonWorkStatus } },
        true, true);
    const QJsonObject object = objectOf(reply);
    if (!resultContains(object))
        qDebug() << "KeHomeWorkManagerAdapter::getLessonWorkList" << object;
    return object;
}

bool KeHomeWorkManagerAdapter::saveStudentAnswer(QString lessonWorkId, QString questionId, QString studentAnswer,
    QString useTime, QString photos, QString writeImages)
{
    // lessonWorkId and useTime go as integers, so non-numeric text is sent as 0; the other fields
    // go as text.
    const QByteArray reply = send(homework(QStringLiteral("saveStudentAnswer")),
        { { QStringLiteral("lessonWorkId"), toInteger(lessonWorkId) }, { QStringLiteral("questionId"), questionId },
            { QStringLiteral("studentAnswer"), studentAnswer }, { QStringLiteral("useTime"), toInteger(useTime) },
            { QStringLiteral("photos"), photos }, { QStringLiteral("writeImages"), writeImages } },
        true, false);
    if (textContains(reply))
        return true;
    qDebug() << "KeHomeWorkManagerAdapter::saveStudentAnswer" << QString::fromUtf8(reply);
    return false;
}

bool KeHomeWorkManagerAdapter::updateLessonWorkStatus(QString lessonWorkId)
{
    const QByteArray reply = send(homework(QStringLiteral("updateLessonWorkStatus")),
        { { QStringLiteral("lessonWorkId"), toInteger(lessonWorkId) } }, false, false);
    if (textContains(reply))
        return true;
    qDebug() << "KeHomeWorkManagerAdapter::updateLessonWorkStatus";
    return false;
}

QJsonObject KeHomeWorkManagerAdapter::getAnswerCard(QString lessonWorkId)
{
    // The caller gets the reply object even when its result fails the test.
    const QJsonObject object = objectOf(send(homework(QStringLiteral("getAnswerCard")),
        { { QStringLiteral("lessonWorkId"), toInteger(lessonWorkId) } }, false, false));
    if (!resultContains(object))
        qDebug() << "KeHomeWorkManagerAdapter::getAnswerCard::dataObj" << object;
    return object;
}

bool KeHomeWorkManagerAdapter::updateReaded(QString lessonWorkId)
{
    const QByteArray reply = send(homework(QStringLiteral("updateReaded")),
        { { QStringLiteral("lessonWorkId"), toInteger(lessonWorkId) } }, false, true);
    if (textContains(reply))
        return true;
    qDebug() << "KeHomeWorkManagerAdapter::updateReaded::Fail";
    return false;
}

QJsonObject KeHomeWorkManagerAdapter::getQuestionStatus(QString lessonWorkId)
{
    const QJsonObject object = objectOf(send(homework(QStringLiteral("getQuestionStatus")),
        { { QStringLiteral("lessonWorkId"), toInteger(lessonWorkId) } }, false, false));
    if (!resultContains(object))
        qDebug() << "KeHomeWorkManagerAdapter::getQuestionStatus::Fail";
    return object;
}

bool KeHomeWorkManagerAdapter::getFinishLessonWork(QString lessonWorkId)
{
    // From here on lessonWorkId goes as the text it was given, not through toInteger.
    const QJsonObject object = objectOf(send(homework(QStringLiteral("finishLessonWork")),
        { { QStringLiteral("lessonWorkId"), lessonWorkId } }, true, true));
    if (resultEquals(object))
        return true;
    qDebug() << "KeHomeWorkManagerAdapter::getFinishLessonWork::dataObj" << object;
    return false;
}

bool KeHomeWorkManagerAdapter::saveTeacherComment(QString lessonWorkId, QString questionId, QString childQuestionId,
    QString remarkUrl, int errorType, QString teacherImages, QString originImages, int questionStatus, double score)
{
    const QJsonObject object = objectOf(send(homework(QStringLiteral("saveTeacherComment")),
        { { QStringLiteral("lessonWorkId"), lessonWorkId }, { QStringLiteral("questionId"), questionId },
            { QStringLiteral("childQuestionId"), childQuestionId }, { QStringLiteral("remarkUrl"), remarkUrl },
            { QStringLiteral("errorType"), errorType }, { QStringLiteral("teacherImages"), teacherImages },
            { QStringLiteral("originImages"), originImages }, { QStringLiteral("questionStatus"), questionStatus },
            { QStringLiteral("score"), score } },
        true, true));
    if (resultEquals(object))
        return true;
    qDebug() << "===KeHomeWorkManagerAdapter::saveTeacherComment::Fail";
    return false;
}

QJsonObject KeHomeWorkManagerAdapter::getHomeworkDetailList(QString lessonWorkId)
{
    const QJsonObject object = objectOf(send(homework(QStringLiteral("getHomeworkDetailList")),
        { { QStringLiteral("lessonWorkId"), lessonWorkId } }, true, true));
    // Only the data object is returned on success; a failure gives an empty object, the same as a
    // success that has no data.
    if (resultEquals(object))
        return object.value(QLatin1String("data")).toObject();
    qDebug() << "KeHomeWorkManagerAdapter::getHomeworkDetailList::Fail";
    return QJsonObject();
}

QJsonObject KeHomeWorkManagerAdapter::getDetailByOne(QString lessonWorkId, int orderNumber)
{
    const QByteArray reply = send(homework(QStringLiteral("getDetailByOne")),
        { { QStringLiteral("lessonWorkId"), lessonWorkId }, { QStringLiteral("orderNumber"), orderNumber } }, true,
        true);
    const QJsonObject object = objectOf(reply);
    if (resultEquals(object))
        return object.value(QLatin1String("data")).toObject();
    qDebug() << "KeHomeWorkManagerAdapter::getDetailByOne::Fail" << QString::fromUtf8(reply);
    return QJsonObject();
}

QJsonArray KeHomeWorkManagerAdapter::getErrReason()
{
    const QJsonObject object = objectOf(send(homework(QStringLiteral("getErrReason")), {}, true, true));
    if (resultEquals(object))
        return object.value(QLatin1String("data")).toArray();
    qDebug() << "KeHomeWorkManagerAdapter::getErrReason::Fail";
    return QJsonArray();
}

bool KeHomeWorkManagerAdapter::getStudentIsFinish(QString lessonWorkId)
{
    const QJsonObject object = objectOf(
        send(homework(QStringLiteral("isFinish")), { { QStringLiteral("lessonWorkId"), lessonWorkId } }, true, true));
    // The answer is the data value read through truthOf, so a string "1" and JSON true both give
    // true.
    if (resultEquals(object))
        return truthOf(object.value(QLatin1String("data")));
    qDebug() << "KeHomeWorkManagerAdapter::getStudentIsFinish::Fail";
    return false;
}

bool KeHomeWorkManagerAdapter::getIsCommented(QString lessonWorkId)
{
    const QJsonObject object = objectOf(send(
        homework(QStringLiteral("isCommented")), { { QStringLiteral("lessonWorkId"), lessonWorkId } }, true, true));
    if (resultEquals(object))
        return truthOf(object.value(QLatin1String("data")));
    qDebug() << "KeHomeWorkManagerAdapter::getIsCommented::Fail";
    return false;
}

QString KeHomeWorkManagerAdapter::uploadImage(QString imagePath, QString lessonWorkId)
{
    // The views hand over "file:///..." addresses or plain paths.
    const QString path = imagePath.startsWith(QLatin1String("file:")) ? QUrl(imagePath).toLocalFile() : imagePath;
    // The query carries the token, timestamp and appVersion but no userType; signedQuery turns
    // them into signed query text, and the file path goes to httpPostPicture separately.
    const StudentData::RequestValues &values = StudentData::requestValues();
    KeRoomFields fields { { QStringLiteral("lessonWorkId"), lessonWorkId }, { QStringLiteral("token"), values.token },
        { QStringLiteral("timestamp"), KeRoomSigning::timestamp() },
        { QStringLiteral("appVersion"), values.appVersion } };
    const QByteArray reply = m_http->httpPostPicture(
        homework(QStringLiteral("uploadImage?")) + QString::fromLatin1(KeRoomSigning::signedQuery(fields)), path);
    const QJsonObject object = objectOf(reply);
    // The picture's address is data.url of a successful reply; a failure is logged under
    // lcHomework and gives an empty string.
    if (resultEquals(object))
        return object.value(QLatin1String("data")).toObject().value(QLatin1String("url")).toString();
    qCDebug(lcHomework) << "KeHomeWorkManagerAdapter::uploadImage::Fail" << QString::fromUtf8(reply);
    return QString();
}
