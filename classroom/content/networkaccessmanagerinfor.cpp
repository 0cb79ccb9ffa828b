/*
 * Fetches three lists for the classroom UI, each over its own network manager: the courseware
 * documents, the audio and video files, and the emoticon groups. It also files a work order with a
 * blocking post. A finished reply goes through bodyOf, is re-emitted on sigCoursewareName,
 * sigVideoName or sigGifUrlPathName, and is parsed in the matching onSig slot, which stores the
 * result and emits the list signal the UI reads. The stored maps feed the later lookups, so
 * sendCoursewareNameInfor and getGifUrlPath find nothing before their list has arrived. Teacher,
 * lesson and room values come from the StudentData and TemporaryParameter records given at
 * construction.
 */
#include "networkaccessmanagerinfor.h"

#include "keemoticoncache.h"
#include "keroomcontentlog.h"
#include "keroomhttpclient.h"
#include "keroomsigning.h"

#include <studentdata.h>
#include <temporaryparameter.h>

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// A JSON number becomes its whole-number text, cut toward zero, so 42 gives "42" and 7.9 gives
// "7"; a string passes through unchanged, and any other kind of value gives "".
QString decimal(const QJsonValue &value)
{
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    return value.toString();
}

// Text that is not a JSON object gives an empty object, so every value read from it is empty and
// the caller sees an empty list.
QJsonObject objectOf(const QString &body)
{
    return QJsonDocument::fromJson(body.toUtf8()).object();
}

// The body of a finished list reply, or "" on an error; the reply goes.
QString bodyOf(QNetworkReply *reply)
{
    // deleteLater only acts once control returns to the event loop, so the reply's error and data
    // are still readable below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcRoomContent) << "NetworkAccessManagerInfor" << reply->url().path() << reply->errorString();
        return QString();
    }
    return QString::fromUtf8(reply->readAll());
}

} // namespace

NetworkAccessManagerInfor::NetworkAccessManagerInfor(QObject *parent)
    : NetworkAccessManagerInfor(&StudentData::instance(), &TemporaryParameter::instance(), parent)
{ }

NetworkAccessManagerInfor::NetworkAccessManagerInfor(StudentData *data, TemporaryParameter *room, QObject *parent)
    : QObject(parent)
    , m_data(data)
    , m_room(room)
    , m_docNetwork(new QNetworkAccessManager(this))
    , m_mediaNetwork(new QNetworkAccessManager(this))
    , m_gifNetwork(new QNetworkAccessManager(this))
{
    connect(this, &NetworkAccessManagerInfor::sigCoursewareName, this, &NetworkAccessManagerInfor::onSigCoursewareName);
    connect(this, &NetworkAccessManagerInfor::sigVideoName, this, &NetworkAccessManagerInfor::onSigVideoName);
    connect(this, &NetworkAccessManagerInfor::sigGifUrlPathName, this, &NetworkAccessManagerInfor::onSigGifUrlPathName);

    // A separate manager per list tells each finished handler which list its reply holds. An empty
    // body, whether from an error or an empty answer, emits nothing.
    connect(m_docNetwork, &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
        const QString body = bodyOf(reply);
        if (!body.isEmpty())
            emit sigCoursewareName(body);
    });
    connect(m_mediaNetwork, &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
        const QString body = bodyOf(reply);
        // An empty list keeps what the picker shows.
        if (!body.isEmpty() && !objectOf(body).value(QStringLiteral("data")).toArray().isEmpty())
            emit sigVideoName(body);
    });
    connect(m_gifNetwork, &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
        const QString body = bodyOf(reply);
        if (!body.isEmpty())
            emit sigGifUrlPathName(body);
    });
}

QString NetworkAccessManagerInfor::baseUrl() const
{
    return QStringLiteral("http://") + KeRoom::KeHttpClient::getRunUrl(1);
}

QString NetworkAccessManagerInfor::mediaKind(QString name)
{
    if (name.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
        return QStringLiteral("2");
    if (name.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive))
        return QStringLiteral("3");
    return QStringLiteral("0");
}

void NetworkAccessManagerInfor::postList(QNetworkAccessManager *network, const QString &path)
{
    KeRoomFields fields { { QStringLiteral("userId"), m_data->m_teacher.m_userId },
        { QStringLiteral("lessonId"), StudentData::requestValues().lessonId },
        { QStringLiteral("type"), QStringLiteral("TEA") } };
    KeRoomSigning::addStandard(fields);
    QNetworkRequest request(QUrl(baseUrl() + path, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    network->post(request, KeRoomSigning::formBody(fields, true));
}

void NetworkAccessManagerInfor::getCoursewareNameInfor()
{
    postList(m_docNetwork, QStringLiteral("/lesson/getStuLessonDocList?"));
}

void NetworkAccessManagerInfor::onSigCoursewareName(QString body)
{
    QList<QString> names;
    QMap<QString, QPair<QString, QStringList>> documents;
    // For example, {"docName":"A","docId":7,"childDocs":[{"docId":8},{"docId":9}]} gives
    // documents["A"] = ("7", ["8","9"]). Two documents with the same name keep only the later one
    // in the map but appear twice in names.
    for (const QJsonValue &value : objectOf(body).value(QStringLiteral("data")).toArray()) {
        const QJsonObject doc = value.toObject();
        const QString name = doc.value(QStringLiteral("docName")).toString();
        QStringList children;
        for (const QJsonValue &child : doc.value(QStringLiteral("childDocs")).toArray())
            children << decimal(child.toObject().value(QStringLiteral("docId")));
        documents.insert(name, qMakePair(decimal(doc.value(QStringLiteral("docId"))), children));
        names << name;
    }
    if (names.isEmpty())
        return; // nothing usable: the UI keeps what it had
    // The list replaces the stored one whole, both here and in the room record; m_documents is
    // what sendCoursewareNameInfor looks up.
    m_documents = documents;
    m_room->m_coursewareDocs = documents;
    emit sigCoursewareNameList(names);
}

void NetworkAccessManagerInfor::sendCoursewareNameInfor(QString names)
{
    // names must match a docName of the last list exactly; any other text emits nothing.
    const auto doc = m_documents.constFind(names);
    if (doc == m_documents.constEnd())
        return;
    QJsonArray urls;
    for (const QString &child : doc->second) {
        urls.append(baseUrl()
            + QStringLiteral("/lesson/viewStuLessonDoc?userId=%1&docId=%2").arg(m_data->m_teacher.m_userId, child));
    }
    // pageIndex is the page the room remembers for this docId, or 0 when none is remembered, and
    // it is sent as text.
    const QJsonObject content { { QStringLiteral("docId"), doc->first },
        { QStringLiteral("pageIndex"), QString::number(m_room->m_rememberedPages.value(doc->first, 0)) },
        { QStringLiteral("urls"), urls } };
    const QJsonObject command { { QStringLiteral("command"), QStringLiteral("courware") },
        { QStringLiteral("domain"), QStringLiteral("draw") }, { QStringLiteral("content"), content } };
    // QJsonObject writes its members in key order, so the text reads command, content, domain
    // whatever order they are listed in above.
    emit sigSendCoursewareNameInfor(QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)));
}

void NetworkAccessManagerInfor::getVideoNameInfor()
{
    postList(m_mediaNetwork, QStringLiteral("/lesson/getTrailAndVoice?"));
}

void NetworkAccessManagerInfor::onSigVideoName(QString body)
{
    QMap<QString, QString> lesson;
    QMap<QString, QList<PageMedia>> pages;
    // A mediaType containing "LESSON" goes to the lesson map by name, where a repeated name keeps
    // the last URL. Otherwise one containing "PAGE" joins the list of its docFid, and any other
    // type is dropped. LESSON is tested first, so a type containing both counts as lesson media.
    for (const QJsonValue &value : objectOf(body).value(QStringLiteral("data")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString type = entry.value(QStringLiteral("mediaType")).toString();
        const PageMedia media { entry.value(QStringLiteral("docName")).toString(),
            entry.value(QStringLiteral("fileUrl")).toString(), decimal(entry.value(QStringLiteral("pageNo"))),
            decimal(entry.value(QStringLiteral("docId"))) };
        if (type.contains(QLatin1String("LESSON")))
            lesson.insert(media.name, media.url);
        else if (type.contains(QLatin1String("PAGE")))
            pages[decimal(entry.value(QStringLiteral("docFid")))].append(media);
    }
    // Both maps are replaced whole; an answer whose data array is empty is already stopped in the
    // finished handler.
    m_lessonMedia = lesson;
    m_pageMedia = pages;
    setFileUrlName();
}

// Lesson media come first in name order, then the page media of the room's current course in
// server order; a course matching no docFid adds nothing. Calling this again after the course
// changes refreshes the picker without a new request.
void NetworkAccessManagerInfor::setFileUrlName()
{
    QJsonArray files;
    const auto add = [&files](const QString &name, const QString &url) {
        files.append(QJsonObject { { QStringLiteral("fileName"), name }, { QStringLiteral("fileUrl"), url } });
    };
    for (auto it = m_lessonMedia.cbegin(); it != m_lessonMedia.cend(); ++it)
        add(it.key(), it.value());
    for (const PageMedia &media : m_pageMedia.value(m_room->m_currentCourse))
        add(media.name, media.url);
    emit sigSendVideoNameInfor(files);
}

QString NetworkAccessManagerInfor::getVideoFileUrlName(QString names)
{
    return m_fileUrlNames.value(names);
}

void NetworkAccessManagerInfor::getGifName(QString names)
{
    // This request is not signed: names is the whole request body, exactly as given.
    QNetworkRequest request(QUrl(baseUrl() + QStringLiteral("/version/getEmotion?"), QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    m_gifNetwork->post(request, names.toUtf8());
}

void NetworkAccessManagerInfor::onSigGifUrlPathName(QString body)
{
    const QJsonArray groups
        = objectOf(body).value(QStringLiteral("data")).toObject().value(QStringLiteral("emotions")).toArray();
    if (groups.isEmpty())
        return;
    m_gifGroups.clear();
    QStringList urls;
    for (const QJsonValue &value : groups) {
        const QJsonObject group = value.toObject();
        // A repeated groupId merges into one group. Because items are keyed by their numeric id,
        // values() comes out in ascending id order, so ids 5 then 2 give the URL of 2 before the
        // URL of 5.
        QMap<int, QString> &items = m_gifGroups[decimal(group.value(QStringLiteral("groupId")))];
        for (const QJsonValue &item : group.value(QStringLiteral("ets")).toArray()) {
            const QString url = item.toObject().value(QStringLiteral("url")).toString();
            items.insert(item.toObject().value(QStringLiteral("id")).toInt(), url);
            urls << url;
        }
    }
    // The faces the room may send are kept for the board ahead of time.
    KeEmoticonCache::instance()->prefetch(urls);
    emit sigSenGroundNum(m_gifGroups.size());
}

QList<QString> NetworkAccessManagerInfor::getGifUrlPath(int nums)
{
    // nums counts from 0 while group ids count from 1, so nums 0 reads group "1"; a number with no
    // group gives an empty list.
    return m_gifGroups.value(QString::number(nums + 1)).values();
}

void NetworkAccessManagerInfor::addWorkOrder(
    QString questionType, QString urgentType, QString content, QString fileList)
{
    KeRoomFields fields { { QStringLiteral("loginUserId"), m_data->m_teacher.m_userId },
        { QStringLiteral("questionType"), questionType },
        { QStringLiteral("lessonFid"), StudentData::requestValues().lessonId },
        { QStringLiteral("appSysInfo"), QStringLiteral("WIN") },
        { QStringLiteral("appDeviceInfo"), m_data->m_deviceInfo },
        { QStringLiteral("appSource"), QStringLiteral("KELO") },
        { QStringLiteral("appNetwork"), m_room->m_netWorkName }, { QStringLiteral("appIp"), QString() },
        { QStringLiteral("urgentType"), urgentType }, { QStringLiteral("content"), content },
        { QStringLiteral("imgUrl"), fileList } };
    KeRoomSigning::addStandard(fields);
    const QByteArray reply = KeRoom::KeHttpClient::instance()->httpPostForm(
        baseUrl() + QStringLiteral("/tea/workorder/addWorkOrder?"), KeRoomSigning::formBody(fields));
    const QJsonObject answer = QJsonDocument::fromJson(reply).object();
    // Both result "success" and message "SUCCESS" are required, letter case ignored. Any other
    // answer, a non-JSON reply included, is only logged, so a failure shows only as a missing
    // sigAddWorkOrder.
    if (answer.value(QStringLiteral("result")).toString().compare(QLatin1String("success"), Qt::CaseInsensitive) == 0
        && answer.value(QStringLiteral("message")).toString().compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive)
            == 0) {
        emit sigAddWorkOrder();
        return;
    }
    qCDebug(lcRoomContent) << "NetworkAccessManagerInfor::addWorkOrder" << answer;
}
