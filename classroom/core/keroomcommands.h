#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Builders for every command the classroom sends. Each returns the message
// text before the addressing tail (KeRoomFrame::addressed). Texts that start
// with "0#" or "1#" go straight to the socket with that seq; the others are
// bodies for the numbered send queue, unless a comment says otherwise.
// Every substituted value is escaped as JSON.
//
// Strokes, polygons and ellipses are the page model's own formats and are
// built there.
class KeRoomCommands
{
public:
    // ---- system ----
    struct EntryValues
    {
        QString appVersion;
        QString md5Pwd;
        QString roomIdentityId;
        QString sysInfo;
        QString phone;
        QString lessonId;
        QString deviceInfo;
        QString lat;
        QString lng;
        int netType = 4; // 3 on a wireless interface, else 4 (see currentNetType)
    };
    static QString enterRoom(const EntryValues &values); // seq 1, direct
    // Direct, with the next queue number.
    static QString synchronize(qint64 seq, const QString &lastReceivedSeq, bool includeSelfMessages);
    static QString onlineState(qint64 seq);
    static QString totalTime();
    static QString systemExitRoom(); // direct
    static QString controlExitRoom(); // direct, before the process ends
    static QString audioQuality(const QString &userId, const QString &delay, const QString &lost,
        const QString &quality, const QString &bitrate, const QString &supplier,
        const QString &videoType); // direct
    static QString changeAudio(const QString &supplier, const QString &audioName, const QString &videoType);
    // The second form: no audio name, video type first.
    static QString changeAudioUnnamed(const QString &videoType, const QString &supplier);
    static QString startClass(const QString &videoType, const QString &supplier, const QString &audioName);
    static QString currentDelay(const QString &delay, const QString &lost, const QString &serverIp);

    // ---- page ----
    static QString pageGoto(int page);
    static QString pageInsert(int page);
    static QString pageDelete(int page);

    // ---- draw ----
    static QString picture(const QString &pageIndex, const QString &url, const QString &width, const QString &height);
    static QString clear(int page);
    static QString undo(int pageIndex);
    static QString courware(
        const QString &docId, const QStringList &urls, const QString &pageIndex = QStringLiteral("1"));
    struct PlanColumn
    {
        QString columnId;
        QStringList questions;
    };
    static QString lessonPlan(const QString &planId, const QString &planName, const QList<PlanColumn> &columns);
    static QString column(const QString &pageIndex, const QString &planId, const QString &columnId);
    static QString question(const QString &questionId, const QString &planId, const QString &columnId);
    static QString stopQuestion(const QString &questionId);
    static QString questionAnswer(const QString &questionId, const QString &planId, const QString &columnId);
    static QString questionAnswerFailed(const QString &questionId, const QString &planId, const QString &columnId);
    static QString answerPicture(const QString &questionId, const QString &imgWidth, const QString &imgHeight);
    static QString autoPicture(const QString &pageIndex, const QString &planId, const QString &columnId,
        const QString &imageUrl, const QString &questionId, const QString &imgWidth, const QString &imgHeight);

    // ---- auth ----
    // "enterRoom", "exit" or "gotoPage": grant ("1") or refuse ("0") a request.
    static QString authAnswer(const QString &command, const QString &userId, bool granted);
    static QString gotoPageRequest(const QString &userId, const QString &auth);
    static QString exitRequest(const QString &userId, const QString &auth);
    static QString finishResp(const QString &userId);
    static QString authControl(const QString &userId, const QString &auth); // brush permission

    // ---- control ----
    static QString cursor(const QString &x, const QString &y); // direct
    static QString magicface(const QString &url); // direct
    static QString settinginfo(const QString &camera, const QString &microphone, const QString &userId); // direct
    static QString finishClass(); // direct
    static QString zoomInOut(const QString &offsetY, const QString &zoomRate);
    static QString openAnswerParsing(
        const QString &planId, const QString &columnId, const QString &questionId, const QString &childQuestionId);
    static QString closeAnswerParsing(const QString &planId, const QString &columnId, const QString &questionId);
    static QString openCorrect(const QString &planId, const QString &columnId, const QString &questionId);
    static QString closeCorrect(const QString &planId, const QString &columnId, const QString &questionId);
    struct Correction
    {
        QString planId, columnId, questionId, childQuestionId, correctType, score, errorReason, errorTypeId;
    };
    static QString correct(const Correction &c);
    static QString avControl(
        const QString &avType, const QString &startTime, const QString &controlType, const QString &avUrl);

    // 3 when the first active network interface is wireless by name, else 4.
    static int currentNetType();
};
