/*
 * Serves the classroom window's lesson-plan requests and answers through signals. getLessonList
 * fills the per-plan stores: m_planItems holds the columns of column plans, and m_planImages holds
 * the page pictures of picture plans. It also asks for the error reasons of each column plan.
 * getIdByColumnInfo, showQuestion and getCoursewareList read only those stores, so they find
 * nothing until a plan list has arrived. saveTeacherComment writes a marked question back into
 * m_planItems, so a later showQuestion shows the mark. Each request returns its reply bytes
 * straight to the caller, and most requests go through post, which adds the standard fields and,
 * by default, a signature.
 */
#include "kecloudclassmanageradapter.h"

#include "kerecordedboard.h"
#include "keroomcontentlog.h"
#include "keroomhttpclient.h"

#include <kejsontext.h>
#include <studentdata.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

namespace {

// True only when the reply's result text is success in any letter case; an empty object, as from
// an unparsable reply, gives false.
bool succeeded(const QJsonObject &reply)
{
    return reply.value(QLatin1String("result")).toString().toLower() == QLatin1String("success");
}

// Ids arrive as numbers or as texts, depending on the service.
QString idText(const QJsonValue &value)
{
    // Whole numbers lose their fraction part: 42.0 gives "42" and 1.5 gives "1.5". Any other kind
    // of value goes through toString, so a missing id or a boolean gives an empty text.
    if (value.isDouble()) {
        const double d = value.toDouble();
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    return value.toString();
}

// Numeric texts are parsed, so "4" and 4 both give 4; a text that is not a number, or a missing
// value, gives 0.
int intOf(const QJsonValue &value)
{
    return value.isString() ? value.toString().toInt() : value.toInt();
}

// Copies each element of from's array onto the end of to; a value that is not an array adds
// nothing.
void appendAll(QJsonArray &to, const QJsonValue &from)
{
    for (const QJsonValue &v : from.toArray())
        to.append(v);
}

// A field's value as text: arrays and objects as compact JSON.
QString fieldText(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Plain values go through idText, so numbers lose a zero fraction and a missing field gives an
    // empty text.
    return idText(value);
}

// The question's own answers (types below 6) and those of its children;
// children of types 4 and 5 bring their photos and writing pictures too.
void answersOf(const QJsonObject &question, QJsonArray *answers, QJsonArray *photos)
{
    // Types 6 and above leave their own answer out. Children's answers are added whatever the
    // child's type, so a type 6 question with two children yields only those two children's
    // answers.
    if (intOf(question.value(QLatin1String("questionType"))) < 6)
        appendAll(*answers, question.value(QLatin1String("answer")));
    for (const QJsonValue &v : question.value(QLatin1String("childQuestionInfo")).toArray()) {
        const QJsonObject child = v.toObject();
        appendAll(*answers, child.value(QLatin1String("answer")));
        const int type = intOf(child.value(QLatin1String("questionType")));
        if (type == 4 || type == 5) {
            appendAll(*photos, child.value(QLatin1String("photos")));
            appendAll(*photos, child.value(QLatin1String("writeImages")));
        }
    }
}

// The members copied from a marking reply into the stored question; any other member of the reply
// is dropped, and childQuestionInfo is added separately.
const char *const kMarkedFields[] = { "analyse", "answer", "baseImage", "content", "difficulty", "errorName",
    "errorType", "haschild", "id", "isFavorite", "isRight", "knowledges", "lastUpdatedDate", "orderNumber", "photos",
    "qtype", "questionItems", "questionType", "remarkTime", "remarkUrl", "reply", "score", "status", "studentAnswer",
    "studentScore", "teacherImages", "useTime", "writeImages" };

// One store for the whole process, shared by every adapter instance and keyed by lesson id;
// getLessonWriteTrail fills and takes from it, and forgetRecordedBoards empties it.
QHash<QString, QByteArray> &recordedBoards()
{
    static QHash<QString, QByteArray> boards;
    return boards;
}

} // namespace

KeCloudClassManagerAdapter::KeCloudClassManagerAdapter(QObject *parent)
    : QObject(parent)
    , m_http(KeRoom::KeHttpClient::instance())
    , m_lessonPlanUrl(KeRoom::KeHttpClient::getRunUrl(0))
    , m_apiUrl(KeRoom::KeHttpClient::getRunUrl(1))
{
    // The timer repeats every interval while it runs, so getLessonList is called again each time
    // until that method stops it.
    m_retryTimer.setInterval(10000);
    connect(&m_retryTimer, &QTimer::timeout, this, &KeCloudClassManagerAdapter::getLessonList);
    // Forwards the client's timeout signal as this object's requestTimerOut signal.
    connect(m_http, &KeRoom::KeHttpClient::onRequstTimerOut, this, &KeCloudClassManagerAdapter::requestTimerOut);
}

QString KeCloudClassManagerAdapter::lessonId() const
{
    return StudentData::requestValues().lessonId;
}

void KeCloudClassManagerAdapter::forgetRecordedBoards()
{
    recordedBoards().clear();
}

QByteArray KeCloudClassManagerAdapter::post(
    Host host, const QString &path, KeRoomFields fields, bool signedRequest, bool withVersions)
{
    // fields is a copy, so the standard fields and the signature go only into this request; the
    // standard fields are added first so they are already present when sign runs.
    KeRoomSigning::addStandard(fields, withVersions);
    if (signedRequest)
        KeRoomSigning::sign(fields);
    // LessonPlan uses run URL 0 and Api uses run URL 1; the path is appended to the bare host
    // behind an http scheme.
    const QString &base = host == Host::Api ? m_apiUrl : m_lessonPlanUrl;
    return m_http->httpPostMultipart(QStringLiteral("http://") + base + path, fields);
}

QJsonObject KeCloudClassManagerAdapter::postJson(
    Host host, const QString &path, const KeRoomFields &fields, bool signedRequest, bool withVersions)
{
    // An empty or unparsable reply becomes an empty object, which succeeded() rejects.
    return QJsonDocument::fromJson(post(host, path, fields, signedRequest, withVersions)).object();
}

// ---- plans ----

void KeCloudClassManagerAdapter::getLessonList()
{
    const StudentData::RequestValues &values = StudentData::requestValues();
    // Mode 2 makes no request, so no retry applies and the stored column plans are left as they
    // were.
    if (values.isMiniClass == 2) {
        // The client wrote the small class's courseware catalogue beside the
        // launch file; JSON despite the name.
        const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
            + QStringLiteral("/Kelo/temp/miniCourware.ini");
        QFile file(path);
        QJsonArray data;
        // A missing file leaves data empty, and the empty catalogue is still emitted.
        if (file.open(QIODevice::ReadOnly))
            data = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("data")).toArray();
        else
            qCDebug(lcRoomContent) << "KeCloudClassManagerAdapter::getLessonList::noCatalogue" << path;
        // Keys are positions, not plan ids: the first document is "0", the second "1", and so on.
        for (int i = 0; i < data.size(); ++i)
            m_planImages.insert(QString::number(i), data.at(i).toObject().value(QLatin1String("images")).toArray());
        emit sigMiniHandoutInfo(data);
        return;
    }

    const QByteArray bytes = post(Host::Api, QStringLiteral("/api/lessonPlan/getLessonList"),
        { { QStringLiteral("lessonId"), values.lessonId }, { QStringLiteral("userType"), values.userType } });
    if (bytes.isEmpty()) {
        // The count starts at 0, so the first three empty replies each start the timer and count
        // up. The fourth, at count 3, reports failure and stops the timer, giving at most four
        // attempts.
        if (m_retryCount >= 3) {
            emit sigLoadLessonFail();
            m_retryTimer.stop();
        } else {
            m_retryTimer.start();
            ++m_retryCount;
        }
        qDebug() << "KeCloudClassManagerAdapter::getLessonList::Fail" << m_retryCount;
        return;
    }
    // A good reply is used even when it comes with the last retry.
    const QJsonObject reply = QJsonDocument::fromJson(bytes).object();
    if (!succeeded(reply)) {
        // A refusal is an answer: no more retries for it.
        m_retryTimer.stop();
        qDebug() << "KeCloudClassManagerAdapter::getLessonList::" << bytes.left(500);
        return;
    }
    // A successful list replaces the plan list and empties both stores before refilling them,
    // keyed by plan id text.
    m_planList = reply.value(QLatin1String("data")).toArray();
    m_planItems.clear();
    m_planImages.clear();
    for (const QJsonValue &v : m_planList) {
        const QJsonObject planInfo = v.toObject().value(QLatin1String("planInfo")).toObject();
        const int planType = intOf(planInfo.value(QLatin1String("planType")));
        const QString planId = idText(planInfo.value(QLatin1String("planId")));
        // A plan without an id could not be looked up later, so it is left out of both stores but
        // stays in the emitted list.
        if (planId.isEmpty())
            continue;
        // Plan types 2 and 100 carry page pictures for getCoursewareList. Every other type carries
        // columns for the question views and gets its error reasons fetched here, one request per
        // plan.
        if (planType == 2 || planType == 100) {
            m_planImages.insert(
                planId, planInfo.value(QLatin1String("lessonDoc")).toObject().value(QLatin1String("images")).toArray());
        } else {
            m_planItems.insert(planId, planInfo.value(QLatin1String("items")).toArray());
            getErrorReasons(values.lessonId.toLong(), planId.toInt());
        }
    }
    // Stops any retry still running, since this call may itself be a retry.
    m_retryTimer.stop();
    qDebug() << "KeCloudClassManagerAdapter::getLessonList::" << m_planList.size();
    emit sigHandoutInfo(m_planList);
}

void KeCloudClassManagerAdapter::getIdByColumnInfo(long lessonId, long planId, int type, QString handoutName)
{
    Q_UNUSED(type)
    const QString plan = QString::number(planId);
    QJsonArray columns;
    // An unknown plan gives no columns, and both signals still go out with an empty list.
    for (const QJsonValue &v : m_planItems.value(plan)) {
        const QJsonObject item = v.toObject();
        QJsonArray questions;
        // Every question and every resource of a column becomes one entry, questions first, each
        // carrying the column's item fields and its own id.
        const auto entry = [&](const QString &questionId) {
            questions.append(QJsonObject { { QStringLiteral("itemId"), idText(item.value(QLatin1String("itemId"))) },
                { QStringLiteral("itemName"), item.value(QLatin1String("itemName")) },
                { QStringLiteral("itemType"), item.value(QLatin1String("itemType")) },
                { QStringLiteral("orderNo"), item.value(QLatin1String("orderNo")) },
                { QStringLiteral("lessonId"), QString::number(lessonId) }, { QStringLiteral("planId"), plan },
                { QStringLiteral("questionId"), questionId } });
        };
        for (const QJsonValue &q : item.value(QLatin1String("questionInfos")).toArray())
            entry(idText(q.toObject().value(QLatin1String("id"))));
        for (const QJsonValue &r : item.value(QLatin1String("resourceContents")).toArray())
            entry(idText(r.toObject().value(QLatin1String("resourceId"))));
        // itemId and itemType go out as text; itemName goes out as it arrived.
        columns.append(QJsonObject { { QStringLiteral("columnId"), idText(item.value(QLatin1String("itemId"))) },
            { QStringLiteral("columnName"), item.value(QLatin1String("itemName")) },
            { QStringLiteral("columnType"), idText(item.value(QLatin1String("itemType"))) },
            { QStringLiteral("questions"), questions } });
    }
    // Both signals carry the same column list; one wraps it with the plan id and the given name.
    emit sigSendHandoutInfo(QJsonObject { { QStringLiteral("planId"), plan },
        { QStringLiteral("planName"), handoutName }, { QStringLiteral("columns"), columns } });
    emit sigHandoutMenuInfo(columns);
}

void KeCloudClassManagerAdapter::getCoursewareList(long planId)
{
    // Only picture plans have images, so an unknown plan or a column plan returns without a
    // signal.
    const QJsonArray images = m_planImages.value(QString::number(planId));
    if (images.isEmpty())
        return;
    // Each URL is quoted as JSON text and joined with commas, and docId is the plan id as quoted
    // text. The message is built as text because QJsonObject keeps its keys sorted and would not
    // keep this member order.
    QStringList urls;
    for (const QJsonValue &v : images)
        urls << KeJsonText::quoted(v.toString());
    // Written by hand: the room knows this member order.
    emit sigCourseware(QStringLiteral("{\"command\":\"courware\",\"domain\":\"draw\",\"content\":{\"docId\":%1,"
                                      "\"pageIndex\":\"1\",\"urls\":[%2]}}")
                           .arg(KeJsonText::quoted(QString::number(planId)), urls.join(QLatin1Char(','))));
}

void KeCloudClassManagerAdapter::filterQuestionInfo(QString planId, QString columnId, QString questionId)
{
    // Menu path: the matched entry is shown and its id reported, with no page count.
    showQuestion(planId, columnId, questionId, false);
}

void KeCloudClassManagerAdapter::findItemById(long lessonId, long planId, long itemId, QString questionId)
{
    Q_UNUSED(lessonId)
    showQuestion(QString::number(planId), QString::number(itemId), questionId, true);
}

void KeCloudClassManagerAdapter::showQuestion(
    const QString &planId, const QString &columnId, const QString &questionId, bool byItem)
{
    // Any empty id returns without a signal.
    if (planId.isEmpty() || columnId.isEmpty() || questionId.isEmpty())
        return;
    QJsonObject column;
    // The column is found by its itemId text within the stored plan; an unknown plan or column
    // ends here.
    for (const QJsonValue &v : m_planItems.value(planId)) {
        if (idText(v.toObject().value(QLatin1String("itemId"))) == columnId) {
            column = v.toObject();
            break;
        }
    }
    if (column.isEmpty()) {
        qCDebug(lcRoomContent) << "KeCloudClassManagerAdapter::showQuestion::noColumn" << planId << columnId;
        return;
    }
    const QJsonArray resources = column.value(QLatin1String("resourceContents")).toArray();
    // Questions come before resources, so page numbers and the entry count cover both.
    QJsonArray entries = column.value(QLatin1String("questionInfos")).toArray();
    appendAll(entries, resources);
    QJsonObject entry;
    for (const QJsonValue &v : entries) {
        const QJsonObject candidate = v.toObject();
        const QString id = idText(candidate.value(QLatin1String("id")));
        // A resource has no id member, so it is matched by resourceId instead. The first match
        // wins, and no match leaves entry empty.
        if (id == questionId || (id.isEmpty() && idText(candidate.value(QLatin1String("resourceId"))) == questionId)) {
            entry = candidate;
            break;
        }
    }

    // A learning-target column is handled before the empty-entry check, so on the menu path an
    // unmatched id still emits an empty target.
    if (intOf(column.value(QLatin1String("itemType"))) == 0) {
        // A learning-target column.
        if (!byItem) {
            emit sigLearningTarget(entry);
            return;
        }
        // On the item path the target is always the first resource's content, whatever questionId
        // names, and with no resources the content is undefined. Three resources give
        // sigShowPage(1, 4).
        emit sigLearningTarget(QJsonObject { { QStringLiteral("itemType"), 0 },
            { QStringLiteral("content"), resources.at(0).toObject().value(QLatin1String("content")) } });
        if (resources.size() > 1)
            emit sigShowPage(1, resources.size() + 1);
        return;
    }
    if (entry.isEmpty()) {
        qCDebug(lcRoomContent) << "KeCloudClassManagerAdapter::showQuestion::noQuestion" << planId << columnId
                               << questionId;
        return;
    }
    // More than one entry means the menu offers several topics; a question counts as a parent only
    // with two or more children.
    emit sigIsMenuMultiTopic(entries.size() > 1);
    emit sigIsChildTopic(entry.value(QLatin1String("childQuestionInfo")).toArray().size() >= 2);
    QJsonArray answers, photos;
    answersOf(entry, &answers, &photos);
    // browseStatus is false here and true from findQuestionDetailById.
    emit sigQuestionInfo(entry, answers, photos, false);
    if (!byItem)
        emit sigTopicId(questionId);
    else if (entries.size() > 1)
        emit sigShowPage(1, entries.size() + 1);
}

void KeCloudClassManagerAdapter::findQuestionDetailById(long lessonId, long planId, long itemId, QString questionId)
{
    KeRoomFields fields { { QStringLiteral("lessonId"), QString::number(lessonId) },
        { QStringLiteral("planId"), QString::number(planId) }, { QStringLiteral("itemId"), QString::number(itemId) },
        { QStringLiteral("questionId"), questionId },
        { QStringLiteral("userType"), StudentData::requestValues().userType } };
    // Sent as a form body to run URL 0, with the standard fields but no signature, unlike the
    // requests built by post.
    KeRoomSigning::addStandard(fields);
    const QByteArray bytes = m_http->httpPostForm(
        QStringLiteral("http://") + m_lessonPlanUrl + QStringLiteral("/api/lessonPlan/findQuestionDetailById?"),
        KeRoomSigning::formBody(fields));
    const QJsonObject reply = QJsonDocument::fromJson(bytes).object();
    const QJsonObject data = reply.value(QLatin1String("data")).toObject();
    // A failed reply and a success without data both report sigGetQuestionFail.
    if (!succeeded(reply) || data.isEmpty()) {
        qDebug() << "KeCloudClassManagerAdapter::findQuestionDetailById::dataObj" << bytes.left(500);
        emit sigGetQuestionFail();
        return;
    }
    QJsonArray answers, photos;
    const int type = intOf(data.value(QLatin1String("questionType")));
    const auto addPictures = [&photos](const QJsonObject &question) {
        appendAll(photos, question.value(QLatin1String("photos")));
        appendAll(photos, question.value(QLatin1String("writeImages")));
    };
    // Unlike answersOf, types above 6 yield no answers at all, type 4 and 5 questions add their
    // own pictures, and type 6 takes every child's pictures whatever the child's type.
    if (type <= 5)
        appendAll(answers, data.value(QLatin1String("answer")));
    if (type == 4 || type == 5)
        addPictures(data);
    if (type == 6) {
        for (const QJsonValue &v : data.value(QLatin1String("childQuestionInfo")).toArray()) {
            appendAll(answers, v.toObject().value(QLatin1String("answer")));
            addPictures(v.toObject());
        }
    }
    emit sigQuestionInfo(data, answers, photos, true);
}

void KeCloudClassManagerAdapter::getErrorReasons(long lessonId, int planId)
{
    const QString plan = QString::number(planId);
    // Reasons are kept per plan for the adapter's life, so a repeat call answers from memory. A
    // failed reply stores and emits nothing and is asked again next time.
    if (m_errorReasons.contains(plan)) {
        emit sigErrorList(m_errorReasons.value(plan));
        return;
    }
    const QJsonObject reply = postJson(Host::LessonPlan, QStringLiteral("/api/lessonPlan/getErrorReasons"),
        { { QStringLiteral("lessonId"), QString::number(lessonId) }, { QStringLiteral("planId"), plan } });
    qDebug() << "KeCloudClassManagerAdapter::getErrorReasons::errorArray" << reply.value(QLatin1String("data"));
    if (!succeeded(reply))
        return;
    const QJsonArray reasons = reply.value(QLatin1String("data")).toArray();
    m_errorReasons.insert(plan, reasons);
    emit sigErrorList(reasons);
}

bool KeCloudClassManagerAdapter::getIsOneQuestion()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString path = folder + QStringLiteral("/oneStartLesson.dll");
    // Returns true only when the marker file is absent, and then creates it, so the first call
    // with this app data folder gives true and later calls false. If the file can't be created,
    // every call gives true.
    if (QFile::exists(path))
        return false;
    QDir().mkpath(folder);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("open");
    return true;
}

void KeCloudClassManagerAdapter::getLessonPlanUrl()
{
    const StudentData::RequestValues &values = StudentData::requestValues();
    const QJsonObject reply = postJson(Host::LessonPlan, QStringLiteral("/api/lessonPlan/getLessonPlanUrl"),
        { { QStringLiteral("lessonId"), values.lessonId }, { QStringLiteral("type"), QStringLiteral("3") },
            { QStringLiteral("userType"), values.userType } });
    // The media list is emitted only on success; a failure is only logged.
    if (succeeded(reply))
        emit sigGetMeidiaInfo(reply.value(QLatin1String("data")).toArray());
    else
        qCDebug(lcRoomContent) << "KeCloudClassManagerAdapter::getLessonPlanUrl" << reply;
}

void KeCloudClassManagerAdapter::getLessonInfoStatus(QString lessonId)
{
    // The reply is only logged; nothing is emitted or stored.
    qCDebug(lcRoomContent) << "KeCloudClassManagerAdapter::getLessonInfoStatus"
                           << postJson(Host::LessonPlan, QStringLiteral("/lessonListInfo/getLessonInfoStatus"),
                                  { { QStringLiteral("lessonId"), lessonId } });
}

void KeCloudClassManagerAdapter::getLessonPlanQuestionInfo(QString lessonId, QString prePlanId, QString itemId)
{
    // Only logged, as in getLessonInfoStatus.
    qCDebug(lcRoomContent) << "KeCloudClassManagerAdapter::getLessonPlanQuestionInfo"
                           << postJson(Host::LessonPlan,
                                  QStringLiteral("/api/lesson-plan/classwork/getLessonPlanQuestionInfo"),
                                  { { QStringLiteral("lessonId"), lessonId },
                                      { QStringLiteral("prePlanId"), prePlanId }, { QStringLiteral("itemId"), itemId },
                                      { QStringLiteral("type"), QStringLiteral("1") } });
}

// ---- marking and saving ----

void KeCloudClassManagerAdapter::saveTeacherComment(
    long lessonId, QString prePlanId, long itemId, QJsonObject commentParm)
{
    // Ids go through fieldText, so numeric ids become text and a missing one is empty; an empty
    // childQuestionId marks the whole question.
    const QString questionId = fieldText(commentParm.value(QLatin1String("questionId")));
    const QString childQuestionId = fieldText(commentParm.value(QLatin1String("childQuestionId")));
    // score is sent as number text, 0 when missing.
    KeRoomFields fields { { QStringLiteral("lessonId"), QString::number(lessonId) },
        { QStringLiteral("planId"), prePlanId }, { QStringLiteral("itemId"), QString::number(itemId) },
        { QStringLiteral("questionId"), questionId }, { QStringLiteral("childQuestionId"), childQuestionId },
        { QStringLiteral("score"), QString::number(commentParm.value(QLatin1String("score")).toDouble()) } };
    // Each of these keys is sent even when absent, as an empty text.
    for (const char *key : { "remarkUrl", "remarkTime", "errorType", "errorName", "questionStatus" })
        fields.insert(QLatin1String(key), fieldText(commentParm.value(QLatin1String(key))));
    // Signed, but without the version fields.
    const QJsonObject reply
        = postJson(Host::LessonPlan, QStringLiteral("/api/lessonPlan/saveTeacherComment"), fields, true, false);
    // A failed save emits nothing, so the window gets no success signal.
    if (!succeeded(reply)) {
        qCDebug(lcRoomContent) << "KeCloudClassManagerAdapter::saveTeacherComment::fail" << reply;
        return;
    }
    const QJsonObject data = reply.value(QLatin1String("data")).toObject();
    qDebug() << "KeCloudClassManagerAdapter::saveTeacherComment::objectData" << data;
    // A success without the marked question leaves the stored one as it was.
    if (data.isEmpty()) {
        emit sigCorreSuccess();
        return;
    }

    // Only the known members of the reply reach the stored question.
    QJsonObject marked;
    for (const char *key : kMarkedFields) {
        if (data.contains(QLatin1String(key)))
            marked.insert(QLatin1String(key), data.value(QLatin1String(key)));
    }
    if (data.contains(QLatin1String("childQuestionInfo")))
        marked.insert(QStringLiteral("childQuestionInfo"), data.value(QLatin1String("childQuestionInfo")));

    // The marked child: the reply itself, or its child of that id.
    QJsonObject markedChild;
    // When the reply's own id is the child's, the copied members stand for the child. Otherwise
    // the reply's child with that id is used, the last one if ids repeat, and no match returns
    // without sigCorreSuccess.
    if (!childQuestionId.isEmpty()) {
        if (idText(data.value(QLatin1String("id"))) == childQuestionId) {
            markedChild = marked;
        } else {
            for (const QJsonValue &v : data.value(QLatin1String("childQuestionInfo")).toArray()) {
                if (idText(v.toObject().value(QLatin1String("id"))) == childQuestionId)
                    markedChild = v.toObject();
            }
        }
        if (markedChild.isEmpty()) {
            qCDebug(lcRoomContent) << "KeCloudClassManagerAdapter::saveTeacherComment::noChild" << childQuestionId;
            return;
        }
    }

    // QJsonArray and QJsonObject are values, so each changed level is written back into its parent
    // and finally into the store; without that the store would keep the old question.
    QJsonArray items = m_planItems.value(prePlanId);
    bool replaced = false;
    // Only the first matching question of the matching column is replaced; the loops stop once
    // that is done.
    for (int c = 0; c < items.size() && !replaced; ++c) {
        QJsonObject column = items.at(c).toObject();
        if (idText(column.value(QLatin1String("itemId"))) != QString::number(itemId))
            continue;
        QJsonArray questions = column.value(QLatin1String("questionInfos")).toArray();
        for (int q = 0; q < questions.size() && !replaced; ++q) {
            QJsonObject question = questions.at(q).toObject();
            if (idText(question.value(QLatin1String("id"))) != questionId)
                continue;
            // Without a child id the whole stored question becomes marked and loses members not in
            // kMarkedFields. With one, only the matching children change and the rest of the
            // question stays.
            if (childQuestionId.isEmpty()) {
                question = marked;
            } else {
                QJsonArray children = question.value(QLatin1String("childQuestionInfo")).toArray();
                for (int k = 0; k < children.size(); ++k) {
                    if (idText(children.at(k).toObject().value(QLatin1String("id"))) == childQuestionId)
                        children.replace(k, markedChild);
                }
                question.insert(QStringLiteral("childQuestionInfo"), children);
            }
            questions.replace(q, question);
            column.insert(QStringLiteral("questionInfos"), questions);
            items.replace(c, column);
            replaced = true;
        }
    }
    if (replaced)
        m_planItems.insert(prePlanId, items);
    // Success is reported even when the plan, column or question wasn't found in the store.
    emit sigCorreSuccess();
}

void KeCloudClassManagerAdapter::saveBaseImage(long lessonId, long planId, long itemId, QString questionId,
    QString resourceId, QString baseImageUrl, int width, int height)
{
    // Signed and with version fields by default; a failure is only logged.
    const QJsonObject reply = postJson(Host::LessonPlan, QStringLiteral("/api/lessonPlan/saveBaseImage"),
        { { QStringLiteral("lessonId"), QString::number(lessonId) },
            { QStringLiteral("planId"), QString::number(planId) },
            { QStringLiteral("itemId"), QString::number(itemId) }, { QStringLiteral("questionId"), questionId },
            { QStringLiteral("resourceId"), resourceId }, { QStringLiteral("baseImageUrl"), baseImageUrl },
            { QStringLiteral("width"), QString::number(width) },
            { QStringLiteral("height"), QString::number(height) } });
    if (!succeeded(reply))
        qDebug() << "KeCloudClassManagerAdapter::saveBaseImage:" << reply;
}

void KeCloudClassManagerAdapter::saveStudentAnswer(QJsonObject answerParm)
{
    KeRoomFields fields;
    // Every key is sent, missing ones as empty text; arrays such as photos go as compact JSON
    // text.
    for (const char *key : { "lessonId", "prePlanId", "itemId", "questionId", "childQuestionId", "studentAnswer",
             "photos", "writeImages", "originImage" })
        fields.insert(QLatin1String(key), fieldText(answerParm.value(QLatin1String(key))));
    // useTime goes as number text, 0 when missing.
    fields.insert(QStringLiteral("useTime"), QString::number(answerParm.value(QLatin1String("useTime")).toDouble()));
    // Neither signed nor with version fields, and no signal either way.
    const QJsonObject reply = postJson(
        Host::LessonPlan, QStringLiteral("/api/lesson-plan/classwork/saveStudentAnswer"), fields, false, false);
    if (!succeeded(reply))
        qDebug() << "KeCloudClassManagerAdapter::saveStudentAnswer" << reply;
}

void KeCloudClassManagerAdapter::saveTeacherTrajectory(QString lessonId, QString prePlanId, QString itemId,
    QString questionId, QString childQuestionId, QString imageArray)
{
    // Signed without version fields; the reply is only logged.
    const QJsonObject reply
        = postJson(Host::LessonPlan, QStringLiteral("/api/lesson-plan/classwork/saveTeacherTrajectory"),
            { { QStringLiteral("lessonId"), lessonId }, { QStringLiteral("prePlanId"), prePlanId },
                { QStringLiteral("itemId"), itemId }, { QStringLiteral("questionId"), questionId },
                { QStringLiteral("childQuestionId"), childQuestionId }, { QStringLiteral("image"), imageArray } },
            true, false);
    qDebug() << "KeCloudClassManagerAdapter::saveTeacherTrajectory::" << reply;
}

void KeCloudClassManagerAdapter::spliceImage(QString imageList, QString key)
{
    // Signed and with version fields; nothing is emitted on either outcome.
    const QJsonObject reply = postJson(Host::LessonPlan, QStringLiteral("/api/lesson/montage/image"),
        { { QStringLiteral("imageList"), imageList }, { QStringLiteral("key"), key } });
    if (!succeeded(reply))
        qDebug() << "KeCloudClassManagerAdapter::spliceImage:" << reply;
}

// ---- the recorded board ----

QByteArray KeCloudClassManagerAdapter::getLessonWriteTrail(QString lessonId)
{
    const StudentData::RequestValues &values = StudentData::requestValues();
    if (lessonId.isEmpty())
        lessonId = values.lessonId;
    // Kept from start-up until the window takes it: a long lesson's board
    // is tens of megabytes.
    auto &boards = recordedBoards();
    // take removes the board, so only one caller gets the stored copy and a later call downloads
    // again.
    if (boards.contains(lessonId))
        return boards.take(lessonId);

    // Asks run URL 1 for the board's address; the reply's data text is the URL that is then
    // downloaded.
    const QJsonObject reply = postJson(Host::Api, QStringLiteral("/lesson/getTrailUrl"),
        { { QStringLiteral("lessonId"), lessonId }, { QStringLiteral("userType"), values.userType } });
    QByteArray frame;
    if (!succeeded(reply)) {
        qDebug() << "KeCloudClassManagerAdapter::getLessonWriteTrail" << reply;
    } else {
        // A stalled download gives up and leaves an empty history.
        const QByteArray file = m_http->httpGetDownload(reply.value(QLatin1String("data")).toString());
        frame = KeRecordedBoard::toSynchronizeFrame(file);
    }
    // Failures are stored too, as an empty board, so the next call returns empty without asking;
    // the call after that asks again.
    boards.insert(lessonId, frame);
    return frame;
}
