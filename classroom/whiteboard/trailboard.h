#pragma once

#include "keboardcanvas.h"
#include "keboardmapping.h"
#include "kestroke.h"
#include "kestrokecapture.h"

#include <messagemodel.h>

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <functional>

class SocketHandler;
class StudentData;
class TemporaryParameter;

// What the board needs from classroom parts that live elsewhere (the long
// image viewport, the emoticon cache, the lesson service, the shape panels,
// the media channels). Every entry may stay empty: the board then does the
// least that keeps it working on its own, as noted per entry.
struct TrailBoardServices
{
    // Long image viewport: fetch the picture and show the window at offsetY
    // (board heights); without it the background is left as it is.
    std::function<void(const QString &url, double offsetY)> showLongImage;
    // The same viewport scrolled to offsetY, picture already fetched.
    std::function<void(double offsetY)> scrollLongImage;
    // The board's height and the content image height it maps strokes with,
    // for the viewport's own arithmetic.
    std::function<void(double height)> boardHeightChanged;
    std::function<void(double height)> contentImageHeightChanged;
    // Local file URL of a cached emoticon picture, "" when not cached; the
    // remote URL is used then.
    std::function<QString(const QString &url)> cachedEmoticon;
    // Lesson-end evaluation for the lesson service ("/lesson/finishLesson?").
    // Without it nothing is posted; "finishClass" still goes to the room.
    std::function<void(const QVariantMap &fields)> postFinishLesson;
    // The shape panels; without them the requests are ignored.
    std::function<void(int points)> openPolygonPanel;
    std::function<void()> openEllipsePanel;
    // The channel name a way-B ("2") start or change of the media route
    // carries; "" without it.
    std::function<QString()> wayBAudioName;
};

// The whiteboard surface of the classroom window. Mouse input becomes
// strokes (sent in chunks through the room message handler), the current
// page is drawn from its stored commands, and every classroom action of the
// UI (pages, tools, lesson start, permission answers, leaving) is a method
// here; room events reach the UI as this item's signals.
class TrailBoard : public QQuickPaintedItem
{
    Q_OBJECT
public:
    // The UI's board: the process-wide launch parameters and room state.
    explicit TrailBoard(QQuickItem *parent = nullptr);
    // A board on its own records (tests, tools); the handler is built on them.
    TrailBoard(StudentData *data, TemporaryParameter *room, QQuickItem *parent = nullptr);
    ~TrailBoard() override;

    SocketHandler *handler() const { return m_handler; }
    void setServices(const TrailBoardServices &services) { m_services = services; }
    // How the UI's boards (made by the documents, which cannot hand them
    // anything) get their services: the program names the maker once, before
    // its first document; each board made by a document calls it.
    using ServicesMaker = std::function<TrailBoardServices(TrailBoard *board)>;
    static void setServicesMaker(ServicesMaker maker);

    // The content image height the viewport measured for a long picture.
    void setContentImageHeight(double height);
    double contentImageHeight() const { return m_contentImageHeight; }
    double verticalOffset() const { return m_offsetY; }

    // Tool state, and a copy of the picture, for whoever needs to look.
    int operateStatus() const { return m_operateStatus; }
    int cursorShape() const { return m_cursorShape; }
    QColor penColor() const { return m_penColor; }
    double penWidth() const { return m_penWidth; }
    double eraserWidth() const { return m_eraserWidth; }
    MessageModel pageCopy() const { return m_pageCopy; }
    // The picture as the next frame shows it (a redraw still owed is done
    // first).
    QImage picture() const;
    // How many times the whole page was drawn again: a burst of page, undo
    // or scroll commands between two frames costs one.
    int replays() const { return m_replays; }

    void paint(QPainter *painter) override;

    // The UI documents call these, and connect to the signals and slots below,
    // by name: every name stays letter for letter, misspellings included
    // (handlCoursewareNameInfor, setOpenSutdentVideo, closeModifyPanle, ...).
    Q_INVOKABLE void setAllTrails(QByteArray trailData);
    Q_INVOKABLE void setCourseware(QString message);
    Q_INVOKABLE void handlCoursewareNameInfor(QString contents);
    Q_INVOKABLE void setPenColor(int pencolors);
    Q_INVOKABLE void changeBrushSize(double size);
    Q_INVOKABLE void setCursorShapeTypes(int types);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void clearScreen();
    Q_INVOKABLE void addPage();
    Q_INVOKABLE void goPage(int pageIndex);
    Q_INVOKABLE void deletePage();
    Q_INVOKABLE void drawLocalGraphic(QString cmd, double backGroundHeight, double ImageY);
    Q_INVOKABLE void upLoadSendUrlHttp(QString https);
    Q_INVOKABLE void setPictureRate(double widthRate, double heightRate);
    Q_INVOKABLE void setInterfaceUrls(QString urls);
    Q_INVOKABLE void startClassBegin();
    Q_INVOKABLE void handlePageRequest(bool requests);
    Q_INVOKABLE void leaveClassroom();
    Q_INVOKABLE void disconnectSocket(bool autoReconnect);
    Q_INVOKABLE void disconnectSocket();
    Q_INVOKABLE void handlLeaveClassroom(bool leaves);
    Q_INVOKABLE void handlEnterClassroom(bool enters);
    Q_INVOKABLE void temporaryExitWidget();
    Q_INVOKABLE void sendTopicContent(QString tags, QString names, bool status);
    Q_INVOKABLE void setSendTopicContent(QString param1, QString param2, QString param3);
    Q_INVOKABLE void setVideoStream(QString types, QString staues, QString times, QString address);
    Q_INVOKABLE void setSendStudentId(QString contents);
    Q_INVOKABLE void directSendInformation(QString contents);
    Q_INVOKABLE void selectWidgetType(int types);
    Q_INVOKABLE void agreeEndLesson(int types);
    Q_INVOKABLE void setApplyPage();
    Q_INVOKABLE void setOperationVideoOrAudio(QString userId, QString videos, QString audios);
    Q_INVOKABLE void setOpenSutdentVideo(QString videoType);
    Q_INVOKABLE void setChangeOldIpToNew();
    Q_INVOKABLE void setAisle(QString aisle);
    Q_INVOKABLE void setSigSendIpLostDelay(QString infor);
    Q_INVOKABLE void setUserAuth(QString userId, QString authStatus);
    Q_INVOKABLE QString justImageIsExisting(QString urls);
    Q_INVOKABLE void setRecoverPage();
    Q_INVOKABLE void finishClassRoom();
    Q_INVOKABLE void getCurrentCourseTotalTimer();
    Q_INVOKABLE void selectedMenuCommand(int pageIndex, int planId, int cloumnId);
    Q_INVOKABLE void lectureCommand(QJsonObject lectureObjecte);
    Q_INVOKABLE void startExercise(QString questionId, QString planId, QString columnId);
    Q_INVOKABLE void commitExercise(QString questionId, QString planId, QString columnId);
    Q_INVOKABLE void stopQuestion(QString questionId);
    Q_INVOKABLE void commitAnswerPicture(QString questionId, QString imgWidth, QString imgHeight);
    Q_INVOKABLE void autoConvertImage(QString pageIndex, QString planId, QString columnId, QString imageUrl,
        QString questionId, QString imgWidth, QString imgHeight);
    Q_INVOKABLE void openAnswerAnalysis(QString planId, QString columnId, QString questionId, QString childQuestionId);
    Q_INVOKABLE void closeAnswerAnalysis(QString planId, QString columnId, QString questionId);
    Q_INVOKABLE void openCorrect(QString planId, QString columnId, QString questionId);
    Q_INVOKABLE void correctCommand(QString planId, QString columnId, QString questionId, QString childQuestionId,
        QString correctType, QString score, QString errorReason, QString errorTypeId);
    Q_INVOKABLE void closeModifyPanle(QString planId, QString columnId, QString questionId);
    Q_INVOKABLE void commitAnserFail(QString questionId, QString planId, QString columnId);
    Q_INVOKABLE void updataScrollMap(double scrollY);
    Q_INVOKABLE int getCursorPage(QString docId);
    Q_INVOKABLE void getOffsetImage(QString imageUrl, double offsetY);

signals:
    void sigChangeCurrentPage(int currentPage);
    void sigChangeTotalPage(int totalPage);
    void sigSendUrl(QString urls, double width, double height, bool isLongImg, QString questionId);
    void sigDroppedRoomIds(QString ids);
    void sigSendUserId(QString userId);
    void sigToolWidgetHide();
    void sigToolWidgetShow();
    void sigNetworkOnline(bool online);
    void autoChangeIpResult(QString autoChangeIpStatus);
    void sigCurrentQuestionId(
        QString planId, QString columnId, QString questionId, double offsetY, bool questionBtnStatus);
    void sigOneStartClass();
    void sigCursorPointer(bool statues, int pointx, int pointy);
    void sigSendHttpUrl(QString urls);
    void sigOffsetY(double offsetY);
    void sigPlanChange(long lessonId, long planId, long itemId);
    void sigCurrentColumn(long planId, long columnId);
    void sigIsOpenCorrect(bool isOpenStatus);
    void sigIsOpenAnswer(bool isOpenStatus, QString questionId, QString childQuestionId);
    void sigSynColumn(QString planId, QString columnId);
    void sigSynQuestionStatus(bool status);
    void sigStudentAppversion(bool status);
    void sigCurrentImageHeight(double height);
    void sigOssSignUrl(QString ossUrl);
    void sigPromptInterface(QString interfaces);
    void sigStartClassTimeData(QString times);
    void sigCloseAllWidgets();
    void sigEndWidget();
    void sigSendDocIDPageNo(QString contents);
    void updateFileurlCOntent();
    void sigMousePress();
    void sigMouseRelease();
    void sigExitRoomIds(QString ids);
    void sigPointerPosition(double xPoint, double yPoint);
    void sigUserIdCameraMicrophone(QString usrid, int status);
    void sigVideoAudioUrl(QString avType, QString startTime, QString controlType, QString avUrl);
    void sigIsCourseWare();
    void sigFocusTrailboard();
    void sigCurrentLessonTimer(int lessonTimer);
    void sigAutoConnectionNetwork();
    void sigAnalysisQuestionAnswer(long lessonId, QString questionId, QString planId, QString columnId);

public slots:
    void changeOperateStatus(int status);
    void changePenColor(QColor color);
    void drawPage(MessageModel model);
    void drawRemoteLine(QString command);
    void openPolygonPanel(int points);
    void openEllipsePanel();
    void changeEraserSize(double size);
    void changedWay(QString supplier);
    void changedPage();
    void slotsStartClass(QString startTimer);
    void onSigAuthtrail(QMap<QString, QString> contents);
    void onCtentsSizeChanged();
    void onSigEnterOrSync(int sync);
    void onSigUserIdCameraMicrophone(QString usrid, QString camera, QString microphone);
    void onHttpFinished();
    void onSigSendUrl(QString urls, double width, double height);
    void onSigSendDocIDPageNo(QString docs);
    void getOffSetImage(double offsetX, double offsetY, double zoomRate);
    void onStudentEndClass(QString usrid);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The scene graph asks once per frame, with the GUI thread waiting: an
    // owed redraw is done here.
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;

private:
    void connectHandler();
    void setCursorImage(int shape);
    void reportPointer(const KeStrokeCapture::Step &step);
    QString trailCommand(const QList<QPointF> &chunk) const;
    double referenceHeight() const;
    // Where stored geometry lands on this board now.
    KeBoardMapping mapping() const;

    // The whole page is drawn again once, before the next frame (or the next
    // look at the picture), however often it was asked for until then.
    void scheduleReplay();
    void flushReplay();
    // A command added to the page copy, with its parsed stroke, drawn unless
    // it is already on the picture.
    void keepOnPage(const QString &command, const QString &userId, const KeStroke &stroke, bool drawn);

    QString selfId() const;
    QString audioNameFor(const QString &supplier) const;
    void send(const QString &body, bool queued, bool redraw = false);

    StudentData *m_data;
    TemporaryParameter *m_room;
    SocketHandler *m_handler;
    TrailBoardServices m_services;

    mutable QMutex m_pictureLock;
    KeBoardCanvas m_canvas; // the picture, and those of the last pages shown
    QColor m_penColor { 0, 0, 0, 255 };
    int m_operateStatus = 1;
    double m_penWidth = 0.000997;
    double m_eraserWidth = 0.02;
    int m_cursorShape = 0; // 0: the cross shown before any tool is chosen
    KeStrokeCapture m_capture;
    MessageModel m_pageCopy;
    bool m_replayPending = false;
    int m_replays = 0;
    double m_offsetY = 0;
    double m_contentImageHeight = 0;
    QMap<QString, QString> m_brushPermissions;
    double m_widthRate = 1.0;
    double m_heightRate = 1.0;
};
