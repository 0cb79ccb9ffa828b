
/*
 * Turns UI actions into room commands and a few local effects. Most methods build their text with
 * KeRoomCommands and pass it to send() with one or two flags. Others call the message handler
 * directly for undo, paging, lesson start and socket control. The room record (m_room) and the
 * student record (m_data) carry values between calls. For example, setAisle() stores the supplier
 * that startClassBegin() and setOpenSutdentVideo() later read, and setPictureRate() stores the
 * rates that upLoadSendUrlHttp() uses for the next picture.
 */
#include "kewhiteboardlog.h"
// The board's room commands from the UI: each method builds one command and
// hands it to the room message handler (queued or direct, some redrawn).
#include "trailboard.h"

#include <keboardmodel.h>
#include <kejsonfield.h>
#include <keroomcommands.h>
#include <ketcpsocket.h>
#include <sockethandler.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <processcontrol.h>

#include <keredact.h>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The fixed synchronize message that setAllTrails() gives the handler when no trail data arrives,
// so the handler still takes its usual synchronize path.
const QString kEmptySynchronize = QStringLiteral(
    "16#{10002487:1522720677947}#{\"domain\":\"server\",\"command\":\"synchronize\",\"content\":{\"state\":"
    "\"complete\",\"commands\":[]}}");

// Text that is not valid JSON, or that holds something other than an object, gives an empty
// object. Callers then find no fields and take their "missing" branch.
QJsonObject parseObject(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The shortest text that reads back as the same number.
QString shortest(double value)
{
    // With 'g' and FloatingPointShortest, 0.1 becomes "0.1" rather than "0.10000000000000001", and
    // 2.0 becomes "2".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

void TrailBoard::setAllTrails(QByteArray trailData)
{
    // Empty data goes in as text through readMessage(); anything else goes in as raw UTF-8 bytes
    // through readUtf8Message().
    if (trailData.isEmpty())
        m_handler->readMessage(kEmptySynchronize);
    else
        m_handler->readUtf8Message(trailData);
}

void TrailBoard::setCourseware(QString message)
{
    const QJsonObject object = parseObject(message);
    const QJsonValue contentValue = object.value(QLatin1String("content"));
    // "content" may be an object or a string that holds JSON. For example,
    // {"content":"{\"docId\":\"7\"}"} is parsed a second time and gives docId "7".
    const QJsonObject content
        = contentValue.isString() ? parseObject(contentValue.toString()) : contentValue.toObject();
    const QString docId = KeJsonField::text(content, "docId");
    // Without a docId nothing is sent. Only the first 500 characters of the message are logged, in
    // redacted form.
    if (docId.isEmpty()) {
        qCDebug(lcWhiteboard) << "TrailBoard::setCourseware::noDocId" << KeRedact::text(message.left(500));
        return;
    }
    QStringList urls;
    // A missing or non-array "urls" gives an empty list, and the command is still sent with the
    // docId.
    for (const QJsonValue &v : content.value(QLatin1String("urls")).toArray())
        urls << KeJsonField::text(v);
    // Sent with both flags set, like handlCoursewareNameInfor() and selectedMenuCommand().
    send(KeRoomCommands::courware(docId, urls), true, true);
}

void TrailBoard::handlCoursewareNameInfor(QString contents)
{
    send(contents, true, true);
}

void TrailBoard::undo()
{
    m_handler->undo();
}

void TrailBoard::clearScreen()
{
    m_handler->clearScreen();
}

void TrailBoard::addPage()
{
    m_handler->addPage();
}

void TrailBoard::goPage(int pageIndex)
{
    m_handler->goPage(pageIndex);
}

void TrailBoard::deletePage()
{
    // A courseware page is never deleted. The UI is told through sigIsCourseWare() instead.
    if (m_handler->board()->currentPage().isCourseware) {
        emit sigIsCourseWare();
        return;
    }
    m_handler->deletePage();
}

void TrailBoard::upLoadSendUrlHttp(QString https)
{
    const QJsonObject reply = parseObject(https);
    const QString url = KeJsonField::text(reply.value(QLatin1String("data")).toObject(), "url");
    // Both checks must pass: "result" equals "success" ignoring case, and data.url is non-empty.
    // Otherwise the reply is logged with its URL redacted and nothing changes.
    if (KeJsonField::text(reply, "result").toLower() != QLatin1String("success") || url.isEmpty()) {
        qCDebug(lcWhiteboard) << "TrailBoard::upLoadSendUrlHttp" << KeRedact::url(https.left(500));
        return;
    }
    // The picture is placed with the rates from the last setPictureRate() call.
    m_handler->picture(url, m_widthRate, m_heightRate);
    // Sends scroll position "0" in the same command form that updataScrollMap() uses.
    send(KeRoomCommands::zoomInOut(QStringLiteral("0"), QStringLiteral("1")), true);
}

void TrailBoard::setPictureRate(double widthRate, double heightRate)
{
    // The rates are only stored here. They take effect at the next uploaded picture.
    m_widthRate = widthRate;
    m_heightRate = heightRate;
}

void TrailBoard::setInterfaceUrls(QString urls)
{
    send(KeRoomCommands::magicface(urls), false);
}

QString TrailBoard::audioNameFor(const QString &supplier) const
{
    // Supplier "2" takes its name from the optional wayBAudioName service and gets an empty name
    // when that service is not installed. Every other supplier gets "shengwang".
    if (supplier == QLatin1String("2"))
        return m_services.wayBAudioName ? m_services.wayBAudioName() : QString();
    return QStringLiteral("shengwang");
}

void TrailBoard::startClassBegin()
{
    // The handler starts the lesson and the room flag is set before any command goes out. The
    // startClass command is sent before the pageGoto for the current page index.
    m_handler->beginLesson();
    m_room->m_lessonStarted = true;
    const QString supplier = m_room->m_supplier;
    send(KeRoomCommands::startClass(m_room->m_videoType, supplier, audioNameFor(supplier)), true);
    send(KeRoomCommands::pageGoto(m_handler->board()->currentIndex()), true);
}

void TrailBoard::handlePageRequest(bool requests)
{
    // Answers the pending page-control request of the user stored in m_room->m_pageControlUserId.
    send(KeRoomCommands::authAnswer(QStringLiteral("gotoPage"), m_room->m_pageControlUserId, requests), true);
}

void TrailBoard::leaveClassroom()
{
    // The exit command is sent directly, without the queue flag, before the socket is
    // disconnected.
    send(KeRoomCommands::systemExitRoom(), false);
    m_handler->socket()->disConnect();
    emit sigCloseAllWidgets();
}

void TrailBoard::disconnectSocket(bool autoReconnect)
{
    // With autoReconnect set this does nothing. Without it, the socket is disconnected without
    // sending an exit command.
    if (!autoReconnect)
        m_handler->socket()->disConnect();
}

void TrailBoard::disconnectSocket()
{
    // Unlike the overload above, this sends the exit command before disconnecting.
    send(KeRoomCommands::systemExitRoom(), false);
    m_handler->socket()->disConnect();
}

void TrailBoard::handlLeaveClassroom(bool leaves)
{
    send(KeRoomCommands::authAnswer(QStringLiteral("exit"), m_room->m_exitRequestId, leaves), true);
}

void TrailBoard::handlEnterClassroom(bool enters)
{
    send(KeRoomCommands::authAnswer(QStringLiteral("enterRoom"), m_room->m_enterRoomRequest, enters), true);
}

void TrailBoard::temporaryExitWidget()
{
    // Sends the control exit, drops the socket, then ends any process named roomview.exe.
    send(KeRoomCommands::controlExitRoom(), false);
    m_handler->socket()->disConnect();
    KeProcessControl::instance().taskkill(QStringLiteral("roomview.exe"));
}

void TrailBoard::sendTopicContent(QString tags, QString names, bool status)
{
    // The lesson-end post happens only when that service is installed. The finishClass command is
    // sent in either case.
    if (m_services.postFinishLesson) {
        m_services.postFinishLesson({ { QStringLiteral("tags"), tags }, { QStringLiteral("names"), names },
            { QStringLiteral("status"), status } });
    }
    send(KeRoomCommands::finishClass(), false);
}

void TrailBoard::setSendTopicContent(QString param1, QString param2, QString param3)
{
    // Same flow as sendTopicContent(), with the three parameters posted under their own names.
    if (m_services.postFinishLesson) {
        m_services.postFinishLesson({ { QStringLiteral("param1"), param1 }, { QStringLiteral("param2"), param2 },
            { QStringLiteral("param3"), param3 } });
    }
    send(KeRoomCommands::finishClass(), false);
}

void TrailBoard::setVideoStream(QString types, QString staues, QString times, QString address)
{
    // avControl takes times before staues, the reverse of this method's parameter order.
    send(KeRoomCommands::avControl(types, times, staues, address), true);
}

void TrailBoard::setSendStudentId(QString contents)
{
    send(contents, true);
}

void TrailBoard::directSendInformation(QString contents)
{
    send(contents, false);
}

void TrailBoard::selectWidgetType(int types)
{
    // The widget type goes out as decimal text, for example 3 as "3".
    send(KeRoomCommands::exitRequest(selfId(), QString::number(types)), true);
}

void TrailBoard::agreeEndLesson(int types)
{
    // The type is ignored; the reply carries only this user's id.
    Q_UNUSED(types)
    send(KeRoomCommands::finishResp(selfId()), true);
}

void TrailBoard::setApplyPage()
{
    send(KeRoomCommands::gotoPageRequest(selfId(), QStringLiteral("1")), true);
}

void TrailBoard::setOperationVideoOrAudio(QString userId, QString videos, QString audios)
{
    QString id = userId;
    // "0" stands for the first student in m_data->m_studentList. With an empty list the id becomes
    // empty and the next check stops.
    if (id == QLatin1String("0"))
        id = m_data->m_studentList.isEmpty() ? QString() : m_data->m_studentList.first().m_userId;
    if (id.isEmpty()) {
        qCDebug(lcWhiteboard) << "TrailBoard::setOperationVideoOrAudio::noStudent" << userId;
        return;
    }
    // The camera and microphone pair is stored under the id before the command is sent, replacing
    // any earlier pair for that id.
    m_data->m_cameraMicrophone.insert(id, qMakePair(videos, audios));
    send(KeRoomCommands::settinginfo(videos, audios, id), false);
}

void TrailBoard::setOpenSutdentVideo(QString videoType)
{
    send(KeRoomCommands::changeAudioUnnamed(videoType, m_room->m_supplier), true);
}

void TrailBoard::setChangeOldIpToNew()
{
    // The handler is marked as out of the room before the socket opens its new connection.
    m_handler->setInRoom(false);
    m_handler->socket()->newConnect();
}

void TrailBoard::setAisle(QString aisle)
{
    // Only stored here. startClassBegin() and setOpenSutdentVideo() read it later.
    m_room->m_supplier = aisle;
}

void TrailBoard::setSigSendIpLostDelay(QString infor)
{
    // "SYSTEM" is joined to the text with no separator: "x" becomes "SYSTEMx".
    send(QStringLiteral("SYSTEM") + infor, true);
}

void TrailBoard::setUserAuth(QString userId, QString authStatus)
{
    send(KeRoomCommands::authControl(userId, authStatus), true);
}

QString TrailBoard::justImageIsExisting(QString urls)
{
    // Returns the cached local file when the emoticon service has one, and the URL unchanged
    // otherwise, including when the service is not installed.
    const QString local = m_services.cachedEmoticon ? m_services.cachedEmoticon(urls) : QString();
    return local.isEmpty() ? urls : local;
}

void TrailBoard::setRecoverPage()
{
    // The same answer as handlePageRequest(false).
    send(KeRoomCommands::authAnswer(QStringLiteral("gotoPage"), m_room->m_pageControlUserId, false), true);
}

void TrailBoard::finishClassRoom()
{
    // The room is marked finished before the finish command is sent and the socket is dropped.
    m_room->m_isFinishClass = true;
    send(KeRoomCommands::finishClass(), false);
    m_handler->socket()->disConnect();
}

void TrailBoard::getCurrentCourseTotalTimer()
{
    send(KeRoomCommands::totalTime(), true);
}

void TrailBoard::selectedMenuCommand(int pageIndex, int planId, int cloumnId)
{
    // The three numbers go out as decimal text, for example 2, 15, 4 as "2", "15", "4".
    send(KeRoomCommands::column(QString::number(pageIndex), QString::number(planId), QString::number(cloumnId)), true,
        true);
}

void TrailBoard::lectureCommand(QJsonObject lectureObjecte)
{
    QList<KeRoomCommands::PlanColumn> columns;
    // Missing "columns" or "questions" arrays give empty lists. The plan command is still sent.
    for (const QJsonValue &c : lectureObjecte.value(QLatin1String("columns")).toArray()) {
        const QJsonObject column = c.toObject();
        KeRoomCommands::PlanColumn entry;
        entry.columnId = KeJsonField::text(column, "columnId");
        for (const QJsonValue &q : column.value(QLatin1String("questions")).toArray()) {
            // Question ids, or question records that carry one.
            if (q.isObject()) {
                const QJsonObject record = q.toObject();
                // "questionId" wins over "id". For example, {"questionId":"q1","id":"x"} gives
                // "q1" and {"id":"x"} gives "x".
                entry.questions << (record.contains(QLatin1String("questionId"))
                        ? KeJsonField::text(record, "questionId")
                        : KeJsonField::text(record, "id"));
            } else {
                entry.questions << KeJsonField::text(q);
            }
        }
        columns << entry;
    }
    send(KeRoomCommands::lessonPlan(
             KeJsonField::text(lectureObjecte, "planId"), KeJsonField::text(lectureObjecte, "planName"), columns),
        true);
}

void TrailBoard::startExercise(QString questionId, QString planId, QString columnId)
{
    send(KeRoomCommands::question(questionId, planId, columnId), true);
}

void TrailBoard::commitExercise(QString questionId, QString planId, QString columnId)
{
    send(KeRoomCommands::questionAnswer(questionId, planId, columnId), true);
}

void TrailBoard::stopQuestion(QString questionId)
{
    send(KeRoomCommands::stopQuestion(questionId), true);
}

void TrailBoard::commitAnswerPicture(QString questionId, QString imgWidth, QString imgHeight)
{
    send(KeRoomCommands::answerPicture(questionId, imgWidth, imgHeight), true);
}

void TrailBoard::autoConvertImage(QString pageIndex, QString planId, QString columnId, QString imageUrl,
    QString questionId, QString imgWidth, QString imgHeight)
{
    send(KeRoomCommands::autoPicture(pageIndex, planId, columnId, imageUrl, questionId, imgWidth, imgHeight), true);
}

void TrailBoard::openAnswerAnalysis(QString planId, QString columnId, QString questionId, QString childQuestionId)
{
    send(KeRoomCommands::openAnswerParsing(planId, columnId, questionId, childQuestionId), true);
}

void TrailBoard::closeAnswerAnalysis(QString planId, QString columnId, QString questionId)
{
    send(KeRoomCommands::closeAnswerParsing(planId, columnId, questionId), true);
}

void TrailBoard::openCorrect(QString planId, QString columnId, QString questionId)
{
    send(KeRoomCommands::openCorrect(planId, columnId, questionId), true);
}

void TrailBoard::correctCommand(QString planId, QString columnId, QString questionId, QString childQuestionId,
    QString correctType, QString score, QString errorReason, QString errorTypeId)
{
    // The eight values are passed as one braced record in this order.
    send(KeRoomCommands::correct(
             { planId, columnId, questionId, childQuestionId, correctType, score, errorReason, errorTypeId }),
        true);
}

void TrailBoard::closeModifyPanle(QString planId, QString columnId, QString questionId)
{
    send(KeRoomCommands::closeCorrect(planId, columnId, questionId), true);
}

void TrailBoard::commitAnserFail(QString questionId, QString planId, QString columnId)
{
    send(KeRoomCommands::questionAnswerFailed(questionId, planId, columnId), true);
}

void TrailBoard::updataScrollMap(double scrollY)
{
    // The scroll position is sent in its shortest form, for example 0.25 as "0.25".
    send(KeRoomCommands::zoomInOut(shortest(scrollY), QStringLiteral("1")), true);
}

int TrailBoard::getCursorPage(QString docId)
{
    const KeBoardModel *board = m_handler->board();
    const auto pages = board->pages().constFind(docId);
    // An unknown docId gives page 1.
    if (pages == board->pages().constEnd())
        return 1;
    const int remembered = board->rememberedPages().value(docId, -1);
    // A remembered index that is missing (-1) or not below the page count also gives 1. For
    // example, with 5 pages, a remembered 5 gives 1 and a remembered 3 gives 3. A remembered 0 is
    // returned as 0.
    if (remembered < 0 || remembered >= pages->size())
        return 1;
    return remembered;
}
