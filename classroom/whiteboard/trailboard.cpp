/*
 * Implements the classroom whiteboard item. A SocketHandler relays room events to slots and
 * signals, while page models and remote stroke commands are kept in m_pageCopy and drawn into a
 * KeBoardCanvas. Mouse drags go through KeStrokeCapture, first as live ink and then as trail
 * commands sent to the room. Every write to the canvas is made under m_pictureLock. Whole-page
 * redraws are deferred: scheduleReplay only marks the page as owed, and flushReplay draws it once
 * before the next frame or the next picture() call.
 */
#include "trailboard.h"

#include "kewhiteboardlog.h"

#include "kepencolors.h"
#include "keroomprompts.h"
#include "kestrokerenderer.h"
#include "kewhiteboardresources.h"

#include <keboardformat.h>
#include <keboardmodel.h>
#include <kejsonfield.h>
#include <keroomcommands.h>
#include <kewebaddress.h>
#include <sockethandler.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <QCursor>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {

// User id under which strokes and shapes made on this board are kept on the page copy; remote
// lines are kept with an empty id.
const QString kLocalUser = QStringLiteral("temp");

// The shortest text that reads back as the same number.
QString shortest(double value)
{
    // Used for cursor coordinates, so 0.1 is written as 0.1 rather than as a padded fixed-digit
    // form.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Drops every space, tab, CR and LF, including any that sit inside string values of the command
// text.
QString withoutWhitespace(const QString &in)
{
    QString out;
    out.reserve(in.size());
    for (const QChar c : in) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            out += c;
    }
    return out;
}

} // namespace

namespace {
// The process-wide maker starts empty, so boards made before setServicesMaker is called get no
// services.
TrailBoard::ServicesMaker &servicesMaker()
{
    static TrailBoard::ServicesMaker maker;
    return maker;
}
} // namespace

void TrailBoard::setServicesMaker(ServicesMaker maker)
{
    servicesMaker() = std::move(maker);
}

TrailBoard::TrailBoard(QQuickItem *parent)
    : TrailBoard(&StudentData::instance(), &TemporaryParameter::instance(), parent)
{
    // The maker is only consulted in this constructor, so boards built on explicit records get
    // services through setServices alone.
    if (servicesMaker())
        m_services = servicesMaker()(this);
}

TrailBoard::TrailBoard(StudentData *data, TemporaryParameter *room, QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_data(data)
    , m_room(room)
    , m_handler(new SocketHandler(data, room, this))
{
    connectHandler();
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::CrossCursor));
    // Before any page arrives, the content is taken to be one reference height tall.
    m_contentImageHeight = referenceHeight();
    // A resize in either direction changes the mapping, so both dimensions lead to
    // onCtentsSizeChanged and a redraw.
    connect(this, &QQuickItem::widthChanged, this, &TrailBoard::onCtentsSizeChanged);
    connect(this, &QQuickItem::heightChanged, this, &TrailBoard::onCtentsSizeChanged);
}

TrailBoard::~TrailBoard() = default;

void TrailBoard::connectHandler()
{
    SocketHandler *h = m_handler;
    // Page models and remote strokes are drawn by the board; the handler's other signals become
    // prompts or are forwarded.
    connect(h, &SocketHandler::sigDrawPage, this, &TrailBoard::drawPage);
    connect(h, &SocketHandler::sigDrawLine, this, &TrailBoard::drawRemoteLine);
    connect(h, &SocketHandler::sigEnterOrSync, this, &TrailBoard::onSigEnterOrSync);
    connect(h, &SocketHandler::sigStartClassTimeData, this, &TrailBoard::slotsStartClass);
    connect(h, &SocketHandler::sigUserIdCameraMicrophone, this, &TrailBoard::onSigUserIdCameraMicrophone);
    connect(h, &SocketHandler::sigAuthtrail, this, &TrailBoard::onSigAuthtrail);
    connect(h, &SocketHandler::sigStudentEndClass, this, &TrailBoard::onStudentEndClass);
    connect(h, &SocketHandler::sigChangedWay, this, &TrailBoard::changedWay);
    connect(h, &SocketHandler::sigChangedPage, this, &TrailBoard::changedPage);
    connect(h, &SocketHandler::sigAvUrl, this, &TrailBoard::sigVideoAudioUrl);

    // From here on, the handler's signals are chained straight to the board's signals with the
    // same arguments, so the UI receives them unchanged.
    connect(h, &SocketHandler::sigSendHttpUrl, this, &TrailBoard::sigSendHttpUrl);
    connect(h, &SocketHandler::sigSendUserId, this, &TrailBoard::sigSendUserId);
    connect(h, &SocketHandler::sigExitRoomIds, this, &TrailBoard::sigExitRoomIds);
    connect(h, &SocketHandler::sigDroppedRoomIds, this, &TrailBoard::sigDroppedRoomIds);
    connect(h, &SocketHandler::sigNetworkOnline, this, &TrailBoard::sigNetworkOnline);
    connect(h, &SocketHandler::autoChangeIpResult, this, &TrailBoard::autoChangeIpResult);
    connect(h, &SocketHandler::sigAutoConnectionNetwork, this, &TrailBoard::sigAutoConnectionNetwork);
    connect(h, &SocketHandler::sigCurrentLessonTimer, this, &TrailBoard::sigCurrentLessonTimer);
    connect(h, &SocketHandler::sigAnalysisQuestionAnswer, this, &TrailBoard::sigAnalysisQuestionAnswer);
    connect(h, &SocketHandler::sigCurrentQuestionId, this, &TrailBoard::sigCurrentQuestionId);
    connect(h, &SocketHandler::sigOffsetY, this, &TrailBoard::sigOffsetY);
    connect(h, &SocketHandler::sigPlanChange, this, &TrailBoard::sigPlanChange);
    connect(h, &SocketHandler::sigCurrentColumn, this, &TrailBoard::sigCurrentColumn);
    connect(h, &SocketHandler::sigIsOpenAnswer, this, &TrailBoard::sigIsOpenAnswer);
    connect(h, &SocketHandler::sigIsOpenCorrect, this, &TrailBoard::sigIsOpenCorrect);
    connect(h, &SocketHandler::sigSynColumn, this, &TrailBoard::sigSynColumn);
    connect(h, &SocketHandler::sigOneStartClass, this, &TrailBoard::sigOneStartClass);
    connect(h, &SocketHandler::sigSynQuestionStatus, this, &TrailBoard::sigSynQuestionStatus);
    connect(h, &SocketHandler::sigStudentAppversion, this, &TrailBoard::sigStudentAppversion);
    // The remote pointer has a signal of its own on the board; without this
    // the UI would never see where the other side points.
    connect(h, &SocketHandler::sigPointerPosition, this, &TrailBoard::sigPointerPosition);
}

QString TrailBoard::selfId() const
{
    return m_data->m_selfStudent.m_userId;
}

// Every call in this file leaves redraw false. queued is true for drawing and room commands, and
// false for cursor updates.
void TrailBoard::send(const QString &body, bool queued, bool redraw)
{
    m_handler->sendLocalMessage(body, queued, redraw);
}

// ---- geometry ----

double TrailBoard::referenceHeight() const
{
    // The middle board's height; a board measured before start-up filled it
    // in maps against itself.
    return m_data->m_midHeight > 0 ? m_data->m_midHeight : height();
}

// Built fresh on each call from the size, scroll offset and both heights, so it always reflects
// the latest resize, scroll or page.
KeBoardMapping TrailBoard::mapping() const
{
    KeBoardMapping m;
    m.width = width();
    m.height = height();
    m.offsetY = m_offsetY;
    m.contentHeight = m_contentImageHeight;
    m.referenceHeight = referenceHeight();
    return m;
}

void TrailBoard::setContentImageHeight(double height)
{
    m_contentImageHeight = height;
    // The UI is told the new height, but no redraw is scheduled here; the next scroll, resize or
    // page schedules one.
    emit sigCurrentImageHeight(height);
}

// ---- picture ----

QImage TrailBoard::picture() const
{
    // picture() is const but may still owe a redraw; the const_cast lets it finish that redraw, so
    // the copy matches what the next frame shows.
    const_cast<TrailBoard *>(this)->flushReplay();
    QMutexLocker lock(&m_pictureLock);
    // Returned by value under the lock, so the caller keeps no reference into the canvas.
    return m_canvas.image();
}

void TrailBoard::scheduleReplay()
{
    // Repeated calls before a frame only set the flag again, and update() makes sure a frame, and
    // so updatePaintNode, follows.
    m_replayPending = true;
    update();
}

void TrailBoard::flushReplay()
{
    if (!m_replayPending)
        return;
    // The flag is cleared first; from here on keepOnPage draws new commands incrementally instead
    // of leaving them to the replay.
    m_replayPending = false;
    QMutexLocker lock(&m_pictureLock);
    // A page seen before, or the same page grown or cut back, is not drawn
    // from scratch: the canvas keeps what it can reuse.
    m_canvas.show(m_pageCopy.messages, mapping());
    ++m_replays;
}

QSGNode *TrailBoard::updatePaintNode(QSGNode *node, UpdatePaintNodeData *data)
{
    // Runs while the GUI thread waits, so the replay is finished before the base class has the
    // picture painted into the frame.
    flushReplay();
    return QQuickPaintedItem::updatePaintNode(node, data);
}

void TrailBoard::keepOnPage(const QString &command, const QString &userId, const KeStroke &stroke, bool drawn)
{
    // Every command is appended to the page copy first, so any later replay includes it whether or
    // not it is drawn now.
    m_pageCopy.messages.append(Msg { command, userId });
    if (m_replayPending)
        return; // the redraw owed draws it with the rest of the page
    QMutexLocker lock(&m_pictureLock);
    // Incremental path: only this command is added to the canvas, and drawn tells the canvas
    // whether the picture already shows it.
    m_canvas.append(m_pageCopy.messages.last(), stroke, drawn);
}

void TrailBoard::paint(QPainter *painter)
{
    QMutexLocker lock(&m_pictureLock);
    const QImage &picture = m_canvas.image();
    // Nothing is painted until the canvas has an image.
    if (picture.isNull())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The canvas image is scaled to the item's current rectangle, hence the antialiasing and
    // smooth pixmap hints.
    painter->drawImage(QRectF(0, 0, width(), height()), picture);
}

// ---- pages ----

void TrailBoard::drawPage(MessageModel model)
{
    // The page copy is replaced wholesale, and its messages are what flushReplay draws.
    m_pageCopy = model;
    // Drawn once, when the frame needs it: a burst of pages costs one.
    const double reference = referenceHeight();
    // A height below 1 means content shorter than a board; for example, 0.5 with a 600-pixel
    // reference gives 300. The scroll is reset to 0.
    if (model.height < 1) {
        m_offsetY = 0;
        m_pageCopy.offsetY = 0;
        m_contentImageHeight = reference * model.height;
    } else if (model.height == 1) {
        m_offsetY = 0;
        m_pageCopy.offsetY = 0;
        m_contentImageHeight = reference;
    }
    if (m_services.contentImageHeightChanged)
        m_services.contentImageHeightChanged(m_contentImageHeight);
    // Scheduled rather than drawn, so several pages arriving before a frame cost one replay of the
    // last of them.
    scheduleReplay();
    // Whoever named the picture, it is fetched from the web or not at all.
    const QString background = KeWebAddress::webOnly(model.bgimg);
    // A page counts as a long image only when it has a question id and a non-empty background URL.
    const bool isLongImg = !model.questionId.isEmpty() && !background.isEmpty();
    emit sigSendUrl(background, model.width, model.height, isLongImg, model.questionId);
    emit sigChangeCurrentPage(model.currentPage);
    emit sigChangeTotalPage(model.totalPage);
}

void TrailBoard::drawRemoteLine(QString command)
{
    // Kept with the page, so a resize or a scroll redraws it as well.
    keepOnPage(command, QString(), KeStroke::parse(command), false);
    // Needed because keepOnPage may draw into the canvas without scheduling a frame.
    update();
}

void TrailBoard::onCtentsSizeChanged()
{
    // The viewport hook receives the new height before the replay is scheduled.
    if (m_services.boardHeightChanged)
        m_services.boardHeightChanged(height());
    scheduleReplay();
}

void TrailBoard::getOffSetImage(double offsetX, double offsetY, double zoomRate)
{
    Q_UNUSED(offsetX)
    Q_UNUSED(zoomRate)
    m_offsetY = std::abs(offsetY);
    // The offset is stored as its absolute value, so -120 becomes 120, and the scroll hook
    // receives that value.
    if (m_services.scrollLongImage)
        m_services.scrollLongImage(m_offsetY);
    scheduleReplay();
}

void TrailBoard::getOffsetImage(QString imageUrl, double offsetY)
{
    // The viewport ignores the sign as well.
    m_offsetY = std::abs(offsetY);
    // The viewport is asked to fetch only when isWeb accepts the URL; the redraw is scheduled
    // either way.
    if (m_services.showLongImage && KeWebAddress::isWeb(imageUrl))
        m_services.showLongImage(imageUrl, m_offsetY);
    scheduleReplay();
}

// ---- mouse ----

void TrailBoard::mousePressEvent(QMouseEvent *event)
{
    // Presses with any other button are ignored, so they reach the items below.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    emit sigMousePress();
    // press() receives the local position, the item size and the current tool; its Step decides
    // whether a pointer is shown and a cursor command sent.
    reportPointer(m_capture.press(event->localPos(), size(), m_operateStatus));
    emit sigFocusTrailboard();
}

void TrailBoard::mouseMoveEvent(QMouseEvent *event)
{
    // Moves without the left button held are not captured.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const KeStrokeCapture::Step step = m_capture.move(event->localPos(), size(), m_operateStatus);
    // A new piece is smoothed and drawn straight into the canvas as live ink; it is not stored on
    // the page.
    if (step.drawPiece) {
        const QVector<QPointF> curve = KeStroke::smooth(m_capture.piece().toVector());
        {
            QMutexLocker lock(&m_pictureLock);
            // The eraser width is a fraction of board height, so 0.02 on a 600-pixel board gives
            // 12 pixels, painted transparent. The pen width goes through penPixels instead.
            if (m_operateStatus == KeStrokeCapture::Eraser)
                KeStrokeRenderer::drawCurve(
                    m_canvas.canvas(), curve, Qt::transparent, m_eraserWidth * height(), true, mapping());
            else
                KeStrokeRenderer::drawCurve(
                    m_canvas.canvas(), curve, m_penColor, mapping().penPixels(m_penWidth), false, mapping());
        }
        // Called outside the lock; update() only schedules a frame.
        update();
    }
    reportPointer(step);
}

void TrailBoard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // release() hands back the stroke split into chunks, and each chunk becomes a command of its
    // own.
    const QList<QList<QPointF>> chunks = m_capture.release(m_operateStatus);
    if (!chunks.isEmpty()) {
        // What was drawn live gives way to the stroke as its commands draw
        // it, so this board shows what every other board in the room shows.
        QMutexLocker lock(&m_pictureLock);
        // Live ink is dropped only when chunks will replace it, so a release with no chunks leaves
        // the picture as it is.
        m_canvas.dropLiveMarks();
    }
    for (const QList<QPointF> &chunk : chunks) {
        // Each chunk is sent queued, then kept under kLocalUser with drawn false, so the canvas
        // draws it from the command.
        const QString command = trailCommand(chunk);
        send(command, true);
        keepOnPage(command, kLocalUser, KeStroke::parse(command), false);
    }
    emit sigMouseRelease();
}

void TrailBoard::reportPointer(const KeStrokeCapture::Step &step)
{
    // Nothing is emitted or sent unless the step shows a pointer.
    if (!step.pointerShown)
        return;
    emit sigCursorPointer(true, step.pointer.x(), step.pointer.y());
    if (step.reportCursor)
        send(KeRoomCommands::cursor(shortest(step.cursor.x()), shortest(step.cursor.y())), false);
}

QString TrailBoard::trailCommand(const QList<QPointF> &chunk) const
{
    const KeBoardMapping m = mapping();
    QList<QPointF> points;
    points.reserve(chunk.size());
    for (const QPointF &p : chunk)
        points << QPointF(p.x(), m.toContentY(p.y()));
    const bool eraser = m_operateStatus == KeStrokeCapture::Eraser;
    // Eraser chunks carry the eraser width and flag, while the pen colour is passed either way.
    // Whitespace is removed from the formatted text.
    return withoutWhitespace(
        KeBoardFormat::trail(points, eraser ? m_eraserWidth : m_penWidth, m_penColor.rgb(), eraser));
}

// ---- tools ----

void TrailBoard::setCursorImage(int shape)
{
    // Indexed by shape 1 to 4; entry 0 is never read because of the range check below.
    static const char *const images[]
        = { nullptr, ":/images/sdthcr_mouse_pen.png", ":/images/sdthcr_mouse_bigeraser.png",
              ":/images/sdthcr_mouse_smalleraser.png", ":/images/thcr_mouse_hand.png" };
    if (shape < 1 || shape > 4)
        return;
    KeWhiteboardResources::init(); // the pictures live in this library
    m_cursorShape = shape;
    // A picture that fails to load falls back to a system cursor: the pointing hand for shape 4,
    // the cross otherwise.
    const QPixmap pixmap(QString::fromLatin1(images[shape]));
    if (pixmap.isNull())
        setCursor(QCursor(shape == 4 ? Qt::PointingHandCursor : Qt::CrossCursor));
    else
        setCursor(QCursor(pixmap, 2, 26));
    // Shape 4 also sets the tool status to 0; the other shapes leave the status to their callers.
    if (shape == 4)
        m_operateStatus = 0;
}

void TrailBoard::changeOperateStatus(int status)
{
    m_operateStatus = status;
}

void TrailBoard::changePenColor(QColor color)
{
    m_penColor = color;
    // Choosing a colour also selects the pen tool (status 1) and its cursor.
    setCursorImage(1);
    m_operateStatus = 1;
}

void TrailBoard::setPenColor(int pencolors)
{
    // Indexes outside the pen palette are ignored, leaving the colour and tool unchanged.
    if (!KePenColors::contains(pencolors))
        return;
    m_penColor = KePenColors::at(pencolors);
    setCursorImage(1);
    m_operateStatus = 1;
}

void TrailBoard::changeBrushSize(double size)
{
    m_penWidth = size;
    setCursorImage(1);
    m_operateStatus = 1;
}

void TrailBoard::setCursorShapeTypes(int types)
{
    // Any call selects the eraser (status 2). Type 2 sets width 0.03 with cursor 2, type 1 sets
    // 0.02 with cursor 3, and any other value keeps the width and cursor.
    m_operateStatus = 2;
    if (types == 2) {
        m_eraserWidth = 0.03;
        setCursorImage(2);
    } else if (types == 1) {
        m_eraserWidth = 0.02;
        setCursorImage(3);
    }
}

void TrailBoard::changeEraserSize(double size)
{
    // Only the width changes; the tool and cursor stay as they are.
    m_eraserWidth = size;
}

void TrailBoard::openPolygonPanel(int points)
{
    // Without the panel hook the request is dropped.
    if (m_services.openPolygonPanel)
        m_services.openPolygonPanel(points);
}

void TrailBoard::openEllipsePanel()
{
    if (m_services.openEllipsePanel)
        m_services.openEllipsePanel();
}

void TrailBoard::drawLocalGraphic(QString cmd, double backGroundHeight, double ImageY)
{
    Q_UNUSED(ImageY)
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(cmd.toUtf8(), &error);
    // Malformed JSON or a non-object only repaints, while a wrong domain or command returns
    // without repainting.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        update();
        return;
    }
    const QJsonObject object = doc.object();
    const QString kind = KeJsonField::text(object, "command");
    if (KeJsonField::text(object, "domain") != QLatin1String("draw")
        || (kind != QLatin1String("polygon") && kind != QLatin1String("ellipse")))
        return;

    const KeBoardMapping m = mapping();
    const unsigned rgb = m_penColor.rgb();
    QString command;
    QString drawn; // the same shape in the visible system, for the picture
    if (kind == QLatin1String("polygon")) {
        QList<QPointF> visible, content;
        for (const QJsonValue &v : object.value(QLatin1String("trail")).toArray()) {
            const QJsonObject p = v.toObject();
            const QPointF point(KeJsonField::number(p, "x"), KeJsonField::number(p, "y"));
            visible << point;
            // Each vertex is kept twice: as given, to draw where the panel showed it, and with y
            // mapped to content, for the stored command.
            content << QPointF(point.x(), m.toContentY(point.y()));
        }
        // A polygon with no vertices is not drawn, sent or kept.
        if (visible.isEmpty())
            return;
        command = KeBoardFormat::polygon(content, rgb);
        drawn = KeBoardFormat::polygon(visible, rgb);
    } else {
        const double x = KeJsonField::number(object, "x");
        const double y = KeJsonField::number(object, "y");
        const double w = KeJsonField::number(object, "width");
        const double h = KeJsonField::number(object, "height");
        const double angle = KeJsonField::number(object, "angle");
        // The height is rescaled by backGroundHeight over the board height: h 0.2 with 900 and 600
        // gives 0.3. A board of zero height keeps h.
        const double rectHeight = height() > 0 ? h * backGroundHeight / height() : h;
        command = KeBoardFormat::ellipse(x, m.toContentY(y), w, rectHeight, angle, rgb);
        drawn = KeBoardFormat::ellipse(x, y, w, rectHeight, angle, rgb);
    }
    {
        // Drawn where the panel showed it: no scroll, no content mapping.
        QMutexLocker lock(&m_pictureLock);
        KeStrokeRenderer::draw(m_canvas.canvas(), KeStroke::parse(drawn), m.unscrolled());
    }
    send(command, true);
    // drawn is true because the visible copy was painted above; a later replay draws the stored,
    // content-mapped command instead.
    keepOnPage(command, kLocalUser, KeStroke::parse(command), true);
    update();
}

// ---- room events ----

void TrailBoard::onSigEnterOrSync(int sync)
{
    // Only some sync codes get an enter-room answer. The prompts are chosen from the code, the
    // lesson state and the entry state.
    if (KeRoomPrompts::answersEntry(sync))
        send(KeRoomCommands::authAnswer(QStringLiteral("enterRoom"), selfId(), true), true);
    const QStringList prompts = KeRoomPrompts::prompts(sync, m_room->m_lessonStarted, m_room->m_enterRoomStatus);
    for (const QString &prompt : prompts)
        emit sigPromptInterface(prompt);
}

void TrailBoard::slotsStartClass(QString startTimer)
{
    emit sigStartClassTimeData(startTimer);
    // A pending page request is answered once with prompt 8, then cleared.
    if (m_handler->pageRequest()) {
        emit sigPromptInterface(QStringLiteral("8"));
        m_handler->setPageRequest(false);
    }
}

void TrailBoard::onStudentEndClass(QString usrid)
{
    Q_UNUSED(usrid)
    emit sigPromptInterface(QStringLiteral("65"));
}

void TrailBoard::onSigAuthtrail(QMap<QString, QString> contents)
{
    // The whole map is kept, and the room's own permission comes from this user's entry.
    m_brushPermissions = contents;
    const auto own = contents.constFind(selfId());
    if (own != contents.constEnd())
        m_room->m_userBrushPermissions = own.value();
    else if (m_room->m_lessonStarted)
        m_room->m_userBrushPermissions = QStringLiteral("0");
    if (m_room->m_enterRoomStatus)
        emit sigPromptInterface(QStringLiteral("62"));
}

void TrailBoard::changedWay(QString supplier)
{
    // Ignored before entering the room or when the supplier is unchanged, so a repeated notice
    // sends nothing.
    if (!m_room->m_enterRoomStatus || supplier == m_room->m_supplier)
        return;
    emit sigPromptInterface(QStringLiteral("changedWay"));
    m_room->m_supplier = supplier;
    send(KeRoomCommands::changeAudio(supplier, audioNameFor(supplier), m_room->m_videoType), true);
}

void TrailBoard::changedPage()
{
    // Sends the handler's current page index, but only once the room has been entered.
    if (m_room->m_enterRoomStatus)
        send(KeRoomCommands::pageGoto(m_handler->board()->currentIndex()), true);
}

void TrailBoard::onSigUserIdCameraMicrophone(QString usrid, QString camera, QString microphone)
{
    // Only a switch off is reported: 16 the camera, 15 the microphone.
    for (Student &student : m_data->m_studentList) {
        // Every student with a matching id is updated. A value of "1" never signals; other values
        // signal only when they differ from the stored one.
        if (student.m_userId != usrid)
            continue;
        if (camera != QLatin1String("1") && camera != student.m_camera)
            emit sigUserIdCameraMicrophone(usrid, 16);
        // The stored states are updated whether or not a signal went out, so the next notice
        // compares against this one.
        student.m_camera = camera;
        if (microphone != QLatin1String("1") && microphone != student.m_microphone)
            emit sigUserIdCameraMicrophone(usrid, 15);
        student.m_microphone = microphone;
    }
}

void TrailBoard::onHttpFinished()
{
    // Only logs; no reply is read.
    qCDebug(lcWhiteboard) << "TrailBoard::onHttpFinished";
}

void TrailBoard::onSigSendUrl(QString urls, double width, double height)
{
    // Forwarded as a plain page picture, not a long image and with no question id.
    emit sigSendUrl(urls, width, height, false, QString());
}

void TrailBoard::onSigSendDocIDPageNo(QString docs)
{
    emit sigSendDocIDPageNo(docs);
}
