/*
 * Builds the outgoing classroom messages as text by pasting arguments into fixed JSON templates.
 * Most builders go through the local fill helper, which hands the template and the value list to
 * KeJsonText::fill; the page, clear and undo builders put an int straight in with QString::arg.
 * The leading text differs by builder: some carry "0#" or "1#", synchronize and onlineState
 * prepend the caller's seq, some start at "SYSTEM" and the rest at the bare object, so each
 * builder must be paired with its matching send path. No state is kept; only currentNetType reads
 * anything beyond its arguments, namely the host's network interfaces.
 */
#include "keroomcommands.h"

#include "kejsontext.h"

#include <QNetworkInterface>

namespace {

// Converts the UTF-8 template literal and delegates. Every call below lists its values in the
// order of the template's %1, %2 … markers, which is not always the order of the caller's
// parameters (see cursor).
QString fill(const char *pattern, const QStringList &values)
{
    return KeJsonText::fill(QString::fromUtf8(pattern), values);
}

// Renders a JSON array whose entries each pass through KeJsonText::quoted, with a comma before
// every entry but the first; an empty list gives "[]".
QString quotedList(const QStringList &values)
{
    QString out = QStringLiteral("[");
    for (int i = 0; i < values.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        out += KeJsonText::quoted(values.at(i));
    }
    return out + QLatin1Char(']');
}

} // namespace

// The fixed "1#" is the seq of room entry, followed by the SYSTEM prefix. userType is always the
// literal teacher, netType is written as decimal text, and v.roomIdentityId fills the userId
// member. The version members and appSource are fixed in the template. flag, logTime, plat and
// userName are not here: KeRoomFrame::addressed inserts them at the start of content afterwards.
QString KeRoomCommands::enterRoom(const EntryValues &v)
{
    // Eleven markers take the eleven values in the order the members appear inside content, from
    // appVersion through netType.
    return fill("1#SYSTEM{\"command\":\"enterRoom\",\"content\":{\"qqvoiceVersion\":\"1.8.2\",\"appVersion\":\"%1\","
                "\"recordVersion\":\"2.3.2\",\"MD5Pwd\":\"%2\",\"agoraVersion\":\"1.8\",\"userId\":\"%3\","
                "\"userType\":\"%4\",\"sysInfo\":\"%5\",\"phone\":\"%6\",\"lessonId\":\"%7\",\"deviceInfo\":\"%8\","
                "\"lat\":\"%9\",\"lng\":\"%10\",\"netType\":\"%11\",\"appSource\":\"KELO\"},\"domain\":\"system\"}",
        { v.appVersion, v.md5Pwd, v.roomIdentityId, QStringLiteral("teacher"), v.sysInfo, v.phone, v.lessonId,
            v.deviceInfo, v.lat, v.lng, QString::number(v.netType) });
}

// The caller numbers the message and its seq is prepended as decimal text, so seq 12 yields
// "12#SYSTEM{...}". lastReceivedSeq goes in unchanged as currentIndex, and the flag becomes "1" or
// "0".
QString KeRoomCommands::synchronize(qint64 seq, const QString &lastReceivedSeq, bool includeSelfMessages)
{
    return QString::number(seq)
        + fill("#SYSTEM{\"command\":\"synchronize\",\"content\":{\"currentIndex\":\"%1\",\"includeSelfMsg\":\"%2\"},"
               "\"domain\":\"system\"}",
            { lastReceivedSeq, includeSelfMessages ? QStringLiteral("1") : QStringLiteral("0") });
}

// Same seq-first shape as synchronize, with no content object.
QString KeRoomCommands::onlineState(qint64 seq)
{
    return QString::number(seq) + QStringLiteral("#SYSTEM{\"command\":\"onlineState\",\"domain\":\"system\"}");
}

// Has neither a seq nor a "#"; the text begins at SYSTEM, so any numbering is left to the send
// path.
QString KeRoomCommands::totalTime()
{
    return QStringLiteral("SYSTEM{\"domain\":\"system\",\"command\":\"totalTime\"}");
}

// One of two exit forms: this one uses the system domain and the SYSTEM prefix.
QString KeRoomCommands::systemExitRoom()
{
    return QStringLiteral("0#SYSTEM{\"domain\":\"system\",\"command\":\"exitRoom\"}");
}

// The other exit form uses the control domain and has no SYSTEM prefix; both carry "0#".
QString KeRoomCommands::controlExitRoom()
{
    return QStringLiteral("0#SYSTEM{\"command\":\"exitRoom\",\"domain\":\"control\"}");
}

// All seven measurements arrive as text and are written as JSON strings in the order of the
// parameters.
QString KeRoomCommands::audioQuality(const QString &userId, const QString &delay, const QString &lost,
    const QString &quality, const QString &bitrate, const QString &supplier, const QString &videoType)
{
    return fill(
        "0#SYSTEM{\"command\":\"audioQuality\",\"content\":{\"userId\":\"%1\",\"delay\":\"%2\",\"lost\":\"%3\","
        "\"quality\":\"%4\",\"bitrate\":\"%5\",\"supplier\":\"%6\",\"videoType\":\"%7\"},\"domain\":\"system\"}",
        { userId, delay, lost, quality, bitrate, supplier, videoType });
}

// Parameter order supplier, audioName, videoType matches the member order in content.
QString KeRoomCommands::changeAudio(const QString &supplier, const QString &audioName, const QString &videoType)
{
    return fill("SYSTEM{\"command\":\"changeAudio\",\"content\":{\"supplier\":\"%1\",\"audioName\":\"%2\","
                "\"videoType\":\"%3\"},\"domain\":\"system\"}",
        { supplier, audioName, videoType });
}

// audioName is written as a literal empty string in the template, and videoType comes first in
// both the parameters and content.
QString KeRoomCommands::changeAudioUnnamed(const QString &videoType, const QString &supplier)
{
    return fill("SYSTEM{\"command\":\"changeAudio\",\"content\":{\"videoType\":\"%1\",\"supplier\":\"%2\","
                "\"audioName\":\"\"},\"domain\":\"system\"}",
        { videoType, supplier });
}

// Same three members as changeAudioUnnamed, in the same order, but audioName comes from the
// caller.
QString KeRoomCommands::startClass(const QString &videoType, const QString &supplier, const QString &audioName)
{
    return fill("SYSTEM{\"command\":\"startClass\",\"content\":{\"videoType\":\"%1\",\"supplier\":\"%2\","
                "\"audioName\":\"%3\"},\"domain\":\"system\"}",
        { videoType, supplier, audioName });
}

// The SYSTEM prefix is joined outside the template, so the result is the same as if it were
// inside. Here domain precedes command, unlike most system builders.
QString KeRoomCommands::currentDelay(const QString &delay, const QString &lost, const QString &serverIp)
{
    return QStringLiteral("SYSTEM")
        + fill("{\"domain\":\"system\",\"command\":\"currentDelay\",\"content\":{\"delay\":\"%1\",\"lost\":\"%2\","
               "\"serverIp\":\"%3\"}}",
            { delay, lost, serverIp });
}

// The int goes in through arg as decimal text inside quotes, so pageGoto(3) gives
// {"domain":"page","command":"goto","content":{"page":"3"}}. pageInsert and pageDelete differ only
// in command.
QString KeRoomCommands::pageGoto(int page)
{
    return QStringLiteral("{\"domain\":\"page\",\"command\":\"goto\",\"content\":{\"page\":\"%1\"}}").arg(page);
}

QString KeRoomCommands::pageInsert(int page)
{
    return QStringLiteral("{\"domain\":\"page\",\"command\":\"insert\",\"content\":{\"page\":\"%1\"}}").arg(page);
}

QString KeRoomCommands::pageDelete(int page)
{
    return QStringLiteral("{\"domain\":\"page\",\"command\":\"delete\",\"content\":{\"page\":\"%1\"}}").arg(page);
}

// Width and height are taken as text and written as strings, not numbers.
QString KeRoomCommands::picture(
    const QString &pageIndex, const QString &url, const QString &width, const QString &height)
{
    return fill("{\"domain\":\"draw\",\"command\":\"picture\",\"content\":{\"pageIndex\":\"%1\",\"url\":\"%2\","
                "\"width\":\"%3\",\"height\":\"%4\"}}",
        { pageIndex, url, width, height });
}

// clear names its member "page", whereas undo below names it "pageIndex".
QString KeRoomCommands::clear(int page)
{
    return QStringLiteral("{\"domain\":\"draw\",\"command\":\"clear\",\"content\":{\"page\":\"%1\"}}").arg(page);
}

QString KeRoomCommands::undo(int pageIndex)
{
    return QStringLiteral("{\"domain\":\"draw\",\"command\":\"undo\",\"content\":{\"pageIndex\":\"%1\"}}")
        .arg(pageIndex);
}

// The quotes come from KeJsonText::quoted rather than the template, which is why %1 to %3 stand
// bare. urls becomes an array through quotedList, so an empty list gives "urls":[].
QString KeRoomCommands::courware(const QString &docId, const QStringList &urls, const QString &pageIndex)
{
    return QStringLiteral("{\"command\":\"courware\",\"domain\":\"draw\",\"content\":{\"docId\":%1,\"pageIndex\":%2,"
                          "\"urls\":%3}}")
        .arg(KeJsonText::quoted(docId), KeJsonText::quoted(pageIndex), quotedList(urls));
}

// The columns array is built by hand, each entry being {"columnId":…,"questions":[…]}, and no
// columns gives "columns":[]. The multi-argument arg substitutes in a single pass, so a "%2"
// inside a name or id is not replaced again.
QString KeRoomCommands::lessonPlan(const QString &planId, const QString &planName, const QList<PlanColumn> &columns)
{
    QString list = QStringLiteral("[");
    for (int i = 0; i < columns.size(); ++i) {
        if (i)
            list += QLatin1Char(',');
        list += QStringLiteral("{\"columnId\":%1,\"questions\":%2}")
                    .arg(KeJsonText::quoted(columns.at(i).columnId), quotedList(columns.at(i).questions));
    }
    list += QLatin1Char(']');
    return QStringLiteral("{\"command\":\"lessonPlan\",\"domain\":\"draw\",\"content\":{\"planId\":%1,\"planName\":%2,"
                          "\"columns\":%3}}")
        .arg(KeJsonText::quoted(planId), KeJsonText::quoted(planName), list);
}

// column, question, questionAnswer and questionAnswerFailed share the three-id shape and differ
// only in command and which id leads.
QString KeRoomCommands::column(const QString &pageIndex, const QString &planId, const QString &columnId)
{
    return fill("{\"command\":\"column\",\"domain\":\"draw\",\"content\":{\"pageIndex\":\"%1\",\"planId\":\"%2\","
                "\"columnId\":\"%3\"}}",
        { pageIndex, planId, columnId });
}

QString KeRoomCommands::question(const QString &questionId, const QString &planId, const QString &columnId)
{
    return fill("{\"command\":\"question\",\"domain\":\"draw\",\"content\":{\"questionId\":\"%1\",\"planId\":\"%2\","
                "\"columnId\":\"%3\"}}",
        { questionId, planId, columnId });
}

QString KeRoomCommands::stopQuestion(const QString &questionId)
{
    return fill(
        "{\"command\":\"stopQuestion\",\"domain\":\"draw\",\"content\":{\"questionId\":\"%1\"}}", { questionId });
}

QString KeRoomCommands::questionAnswer(const QString &questionId, const QString &planId, const QString &columnId)
{
    return fill("{\"command\":\"questionAnswer\",\"domain\":\"draw\",\"content\":{\"questionId\":\"%1\","
                "\"planId\":\"%2\",\"columnId\":\"%3\"}}",
        { questionId, planId, columnId });
}

QString KeRoomCommands::questionAnswerFailed(const QString &questionId, const QString &planId, const QString &columnId)
{
    return fill("{\"command\":\"questionAnswerFailed\",\"domain\":\"draw\",\"content\":{\"questionId\":\"%1\","
                "\"planId\":\"%2\",\"columnId\":\"%3\"}}",
        { questionId, planId, columnId });
}

// Image dimensions are written as strings, in the order questionId, width, height.
QString KeRoomCommands::answerPicture(const QString &questionId, const QString &imgWidth, const QString &imgHeight)
{
    return fill("{\"command\":\"answerPicture\",\"domain\":\"draw\",\"content\":{\"questionId\":\"%1\","
                "\"imgWidth\":\"%2\",\"imgHeight\":\"%3\"}}",
        { questionId, imgWidth, imgHeight });
}

// Seven values in parameter order: page, plan and column, then image URL, question and the two
// dimensions.
QString KeRoomCommands::autoPicture(const QString &pageIndex, const QString &planId, const QString &columnId,
    const QString &imageUrl, const QString &questionId, const QString &imgWidth, const QString &imgHeight)
{
    return fill("{\"command\":\"autoPicture\",\"domain\":\"draw\",\"content\":{\"pageIndex\":\"%1\",\"planId\":\"%2\","
                "\"columnId\":\"%3\",\"imageUrl\":\"%4\",\"questionId\":\"%5\",\"imgWidth\":\"%6\","
                "\"imgHeight\":\"%7\"}}",
        { pageIndex, planId, columnId, imageUrl, questionId, imgWidth, imgHeight });
}

// The command text is the caller's and names the request being answered. The bool becomes "1" when
// granted and "0" otherwise.
QString KeRoomCommands::authAnswer(const QString &command, const QString &userId, bool granted)
{
    return fill("{\"domain\":\"auth\",\"command\":\"%1\",\"content\":{\"userId\":\"%2\",\"auth\":\"%3\"}}",
        { command, userId, granted ? QStringLiteral("1") : QStringLiteral("0") });
}

// Unlike authAnswer, auth is passed through as the caller's text, with no bool conversion;
// exitRequest has the same shape.
QString KeRoomCommands::gotoPageRequest(const QString &userId, const QString &auth)
{
    return fill("{\"domain\":\"auth\",\"command\":\"gotoPageRequest\",\"content\":{\"userId\":\"%1\",\"auth\":\"%2\"}}",
        { userId, auth });
}

QString KeRoomCommands::exitRequest(const QString &userId, const QString &auth)
{
    return fill("{\"domain\":\"auth\",\"command\":\"exitRequest\",\"content\":{\"userId\":\"%1\",\"auth\":\"%2\"}}",
        { userId, auth });
}

// auth is fixed to "1".
QString KeRoomCommands::finishResp(const QString &userId)
{
    return fill(
        "{\"domain\":\"auth\",\"command\":\"finishResp\",\"content\":{\"userId\":\"%1\",\"auth\":\"1\"}}", { userId });
}

// The command is "control" within the auth domain, with domain written last.
QString KeRoomCommands::authControl(const QString &userId, const QString &auth)
{
    return fill("{\"command\":\"control\",\"content\":{\"userId\":\"%1\",\"auth\":\"%2\"},\"domain\":\"auth\"}",
        { userId, auth });
}

// The template puts Y before X, so the list passes y first: cursor("10","20") gives
// "Y":"20","X":"10".
QString KeRoomCommands::cursor(const QString &x, const QString &y)
{
    return fill("0#{\"command\":\"cursor\",\"content\":{\"Y\":\"%1\",\"X\":\"%2\"},\"domain\":\"control\"}", { y, x });
}

// content here is the URL string itself, not an object.
QString KeRoomCommands::magicface(const QString &url)
{
    return fill("0#{\"command\":\"magicface\",\"content\":\"%1\",\"domain\":\"control\"}", { url });
}

// Only camera, microphone and userId vary; networktype, volume and ishideapp are fixed text in the
// template.
QString KeRoomCommands::settinginfo(const QString &camera, const QString &microphone, const QString &userId)
{
    return fill("0#{\"command\":\"settinginfo\",\"content\":{\"infos\":{\"camera\":\"%1\",\"networktype\":\"1\","
                "\"microphone\":\"%2\",\"volume\":\"3\",\"ishideapp\":\"0\"},\"userId\":\"%3\"},"
                "\"domain\":\"control\"}",
        { camera, microphone, userId });
}

QString KeRoomCommands::finishClass()
{
    return QStringLiteral("0#{\"command\":\"finishClass\",\"domain\":\"control\"}");
}

// offsetX is always "0"; only offsetY and zoomRate vary.
QString KeRoomCommands::zoomInOut(const QString &offsetY, const QString &zoomRate)
{
    return fill("{\"command\":\"zoomInOut\",\"domain\":\"control\",\"content\":{\"offsetX\":\"0\",\"offsetY\":\"%1\","
                "\"zoomRate\":\"%2\"}}",
        { offsetY, zoomRate });
}

// The open form carries childQuestionId, whereas closeAnswerParsing below carries only the three
// ids.
QString KeRoomCommands::openAnswerParsing(
    const QString &planId, const QString &columnId, const QString &questionId, const QString &childQuestionId)
{
    return fill("{\"command\":\"openAnswerParsing\",\"domain\":\"control\",\"content\":{\"planId\":\"%1\","
                "\"columnId\":\"%2\",\"questionId\":\"%3\",\"childQuestionId\":\"%4\"}}",
        { planId, columnId, questionId, childQuestionId });
}

QString KeRoomCommands::closeAnswerParsing(const QString &planId, const QString &columnId, const QString &questionId)
{
    return fill("{\"command\":\"closeAnswerParsing\",\"domain\":\"control\",\"content\":{\"planId\":\"%1\","
                "\"columnId\":\"%2\",\"questionId\":\"%3\"}}",
        { planId, columnId, questionId });
}

// openCorrect and closeCorrect differ only in command.
QString KeRoomCommands::openCorrect(const QString &planId, const QString &columnId, const QString &questionId)
{
    return fill("{\"command\":\"openCorrect\",\"domain\":\"control\",\"content\":{\"planId\":\"%1\","
                "\"columnId\":\"%2\",\"questionId\":\"%3\"}}",
        { planId, columnId, questionId });
}

QString KeRoomCommands::closeCorrect(const QString &planId, const QString &columnId, const QString &questionId)
{
    return fill("{\"command\":\"closeCorrect\",\"domain\":\"control\",\"content\":{\"planId\":\"%1\","
                "\"columnId\":\"%2\",\"questionId\":\"%3\"}}",
        { planId, columnId, questionId });
}

// The eight Correction members fill %1 to %8 in their declared order, all written as strings.
QString KeRoomCommands::correct(const Correction &c)
{
    return fill("{\"command\":\"correct\",\"domain\":\"control\",\"content\":{\"planId\":\"%1\",\"columnId\":\"%2\","
                "\"questionId\":\"%3\",\"childQuestionId\":\"%4\",\"correctType\":\"%5\",\"score\":\"%6\","
                "\"errorReason\":\"%7\",\"errorTypeId\":\"%8\"}}",
        { c.planId, c.columnId, c.questionId, c.childQuestionId, c.correctType, c.score, c.errorReason,
            c.errorTypeId });
}

QString KeRoomCommands::avControl(
    const QString &avType, const QString &startTime, const QString &controlType, const QString &avUrl)
{
    return fill("{\"command\":\"avControl\",\"domain\":\"control\",\"content\":{\"avType\":\"%1\",\"startTime\":\"%2\","
                "\"controlType\":\"%3\",\"avUrl\":\"%4\"}}",
        { avType, startTime, controlType, avUrl });
}

// Walks the interfaces in the order Qt returns them and skips any that is down, not running, or
// loopback. The first remaining interface decides the result: 3 if its human-readable or system
// name contains "wireless" (in any case), else 4. With no such interface the result is 4.
int KeRoomCommands::currentNetType()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        const auto flags = i.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        // The space keeps the two names from forming a match across the join.
        const QString name = i.humanReadableName() + QLatin1Char(' ') + i.name();
        return name.contains(QLatin1String("wireless"), Qt::CaseInsensitive) ? 3 : 4;
    }
    return 4;
}
