#include "trailboard.h"

#include <keboardformat.h>
#include <keboardmodel.h>
#include <keroomcommands.h>
#include <ketcpsocket.h>
#include <sockethandler.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <processcontrol.h>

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

// Strokes go out in pieces of at most this many points; neighbouring pieces
// share three points so the smoothed curve has no gap where they meet.
constexpr int kChunkStep = 35;
constexpr int kChunkSize = 38;
// Shapes are outlined with the thinnest pen of the tool bar.
constexpr double kShapeWidth = 0.000977;
// The pointer mode reports the cursor on the press and every fifth move.
constexpr int kCursorEvery = 5;
// The pointer's tip sits this far from the reported mouse position.
constexpr int kPointerDx = 5;
constexpr int kPointerDy = 35;
// Pixels between the smoothed samples a stroke is drawn through.
constexpr double kMinSampleDistance = 1.0;

const QString kLocalUser = QStringLiteral("temp");
const QString kEmptySynchronize = QStringLiteral(
    "16#{10002487:1522720677947}#{\"domain\":\"server\",\"command\":\"synchronize\",\"content\":{\"state\":"
    "\"complete\",\"commands\":[]}}");

double number(const QJsonValue &value)
{
    return value.isString() ? value.toString().toDouble() : value.toDouble();
}

QString text(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return QString();
}

QString text(const QJsonObject &o, const char *key)
{
    return text(o.value(QLatin1String(key)));
}

QJsonObject parseObject(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The shortest text that reads back as the same number.
QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Quadratic B-spline through every run of three points, eleven samples a
// run; fewer than three points make a dot at the first one.
QList<QPointF> smoothed(const QList<QPointF> &points)
{
    QList<QPointF> out;
    if (points.isEmpty())
        return out;
    if (points.size() < 3) {
        out << points.first() << points.first() + QPointF(0.000001, 0.000001);
        return out;
    }
    out.reserve((points.size() - 2) * 11);
    for (int i = 0; i + 2 < points.size(); ++i) {
        const QPointF &p0 = points.at(i);
        const QPointF &p1 = points.at(i + 1);
        const QPointF &p2 = points.at(i + 2);
        for (int k = 0; k <= 10; ++k) {
            const double t = k / 10.0;
            const double w0 = (1 - t) * (1 - t) / 2;
            const double w1 = (-2 * t * t + 2 * t + 1) / 2;
            const double w2 = t * t / 2;
            out << p0 * w0 + p1 * w1 + p2 * w2;
        }
    }
    return out;
}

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

const char *const kPenColors[]
    = { "#000000", "#ff0000", "#ffd800", "#00aeef", "#aaaaaa", "#363aee", "#84c000", "#ff00ff" };

} // namespace

TrailBoard::TrailBoard(QQuickItem *parent)
    : TrailBoard(&StudentData::instance(), &TemporaryParameter::instance(), parent)
{ }

TrailBoard::TrailBoard(StudentData *data, TemporaryParameter *room, QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_data(data)
    , m_room(room)
    , m_handler(new SocketHandler(data, room, this))
{
    connectHandler();
    setAcceptedMouseButtons(Qt::LeftButton);
    resetPicture();
    setCursor(QCursor(Qt::CrossCursor));
    m_contentImageHeight = referenceHeight();
    connect(this, &QQuickItem::widthChanged, this, &TrailBoard::onCtentsSizeChanged);
    connect(this, &QQuickItem::heightChanged, this, &TrailBoard::onCtentsSizeChanged);
}

TrailBoard::~TrailBoard() = default;

void TrailBoard::connectHandler()
{
    SocketHandler *h = m_handler;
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

double TrailBoard::mappedHeight() const
{
    return std::max(m_contentImageHeight, height());
}

double TrailBoard::toContentY(double visible) const
{
    const double content = mappedHeight();
    if (content <= 0)
        return visible;
    return KeBoardFormat::contentY(height(), content, m_offsetY, visible);
}

double TrailBoard::toVisibleY(double content) const
{
    if (height() <= 0)
        return content;
    return content * mappedHeight() / height() - m_offsetY;
}

double TrailBoard::penPixels(double width) const
{
    return width * referenceHeight();
}

QPointF TrailBoard::normalised(const QPointF &position) const
{
    const double w = width() > 0 ? width() : 1;
    const double h = height() > 0 ? height() : 1;
    return QPointF(position.x() / w, position.y() / h);
}

void TrailBoard::setContentImageHeight(double height)
{
    m_contentImageHeight = height;
    emit sigCurrentImageHeight(height);
}

// ---- picture ----

QImage TrailBoard::picture() const
{
    QMutexLocker lock(&m_pictureLock);
    return m_picture.copy();
}

void TrailBoard::resetPicture()
{
    const QSize size(std::max(0, int(std::ceil(width()))), std::max(0, int(std::ceil(height()))));
    if (size.isEmpty()) {
        m_picture = QImage();
        return;
    }
    m_picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_picture.fill(QColor(255, 255, 255, 0));
}

void TrailBoard::replayPage()
{
    for (const Msg &msg : qAsConst(m_pageCopy.messages))
        drawStored(msg.command);
}

void TrailBoard::drawSmoothed(const QList<QPointF> &points, const QColor &color, double pixels, bool erase)
{
    if (m_picture.isNull() || points.isEmpty())
        return;
    const QList<QPointF> curve = smoothed(points);
    // Samples closer than a pixel to the last one kept change nothing on
    // screen but cost the stroker a round join each.
    QVector<QPointF> onScreen;
    onScreen.reserve(curve.size());
    for (int i = 0; i < curve.size(); ++i) {
        const QPointF p(curve.at(i).x() * width(), curve.at(i).y() * height());
        const bool last = i + 1 == curve.size();
        if (!onScreen.isEmpty() && !last) {
            const QPointF d = p - onScreen.last();
            if (d.x() * d.x() + d.y() * d.y() < kMinSampleDistance * kMinSampleDistance)
                continue;
        }
        onScreen << p;
    }
    QPainter painter(&m_picture);
    painter.setRenderHint(QPainter::Antialiasing);
    if (erase)
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(QPen(color, pixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(onScreen.constData(), onScreen.size());
}

void TrailBoard::drawStored(const QString &command)
{
    if (m_picture.isNull())
        return;
    const QJsonObject object = parseObject(command);
    const QString kind = text(object, "command");
    const QJsonObject content = object.value(QLatin1String("content")).toObject();
    QColor color(QLatin1Char('#') + text(content, "color"));
    if (!color.isValid())
        color = Qt::black;

    if (kind == QLatin1String("trail")) {
        QList<QPointF> points;
        const QJsonArray trail = content.value(QLatin1String("trail")).toArray();
        points.reserve(trail.size());
        for (const QJsonValue &v : trail) {
            const QJsonObject p = v.toObject();
            points << QPointF(number(p.value(QLatin1String("x"))), toVisibleY(number(p.value(QLatin1String("y")))));
        }
        // Anything but a pencil, a stroke without a type included, erases.
        const bool pencil = text(content, "type") == QLatin1String("pencil");
        drawSmoothed(points, color, penPixels(number(content.value(QLatin1String("width")))), !pencil);
    } else if (kind == QLatin1String("polygon")) {
        QPolygonF polygon;
        for (const QJsonValue &v : content.value(QLatin1String("trail")).toArray()) {
            const QJsonObject p = v.toObject();
            polygon << QPointF(number(p.value(QLatin1String("x"))) * width(),
                toVisibleY(number(p.value(QLatin1String("y")))) * height());
        }
        QPainter painter(&m_picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, penPixels(kShapeWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(polygon);
    } else if (kind == QLatin1String("ellipse")) {
        const double w = number(content.value(QLatin1String("rectWidth"))) * width();
        const double h = number(content.value(QLatin1String("rectHeight"))) * height();
        const double x = number(content.value(QLatin1String("rectX"))) * width();
        const double y = toVisibleY(number(content.value(QLatin1String("rectY")))) * height();
        QPainter painter(&m_picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, penPixels(kShapeWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        // Rotated about the rectangle's centre, clockwise on screen.
        painter.translate(x + w / 2, y + h / 2);
        painter.rotate(number(content.value(QLatin1String("angle"))));
        painter.drawEllipse(QRectF(-w / 2, -h / 2, w, h));
    }
}

void TrailBoard::paint(QPainter *painter)
{
    QMutexLocker lock(&m_pictureLock);
    if (m_picture.isNull())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), m_picture);
}

// ---- pages ----

void TrailBoard::drawPage(MessageModel model)
{
    m_pageCopy = model;
    const double reference = referenceHeight();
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
    {
        QMutexLocker lock(&m_pictureLock);
        resetPicture();
        replayPage();
    }
    update();
    const bool isLongImg = !model.questionId.isEmpty() && !model.bgimg.isEmpty();
    emit sigSendUrl(model.bgimg, model.width, model.height, isLongImg, model.questionId);
    emit sigChangeCurrentPage(model.currentPage);
    emit sigChangeTotalPage(model.totalPage);
}

void TrailBoard::drawRemoteLine(QString command)
{
    {
        QMutexLocker lock(&m_pictureLock);
        drawStored(command);
    }
    // Kept with the page, so a resize or a scroll redraws it as well.
    m_pageCopy.messages.append(Msg { command, QString() });
    update();
}

void TrailBoard::onCtentsSizeChanged()
{
    if (m_services.boardHeightChanged)
        m_services.boardHeightChanged(height());
    QMutexLocker lock(&m_pictureLock);
    resetPicture();
    replayPage();
    lock.unlock();
    update();
}

void TrailBoard::getOffSetImage(double offsetX, double offsetY, double zoomRate)
{
    Q_UNUSED(offsetX)
    Q_UNUSED(zoomRate)
    m_offsetY = std::abs(offsetY);
    if (m_services.scrollLongImage)
        m_services.scrollLongImage(m_offsetY);
    QMutexLocker lock(&m_pictureLock);
    resetPicture();
    replayPage();
    lock.unlock();
    update();
}

void TrailBoard::getOffsetImage(QString imageUrl, double offsetY)
{
    // The viewport ignores the sign as well.
    m_offsetY = std::abs(offsetY);
    if (m_services.showLongImage)
        m_services.showLongImage(imageUrl, m_offsetY);
    QMutexLocker lock(&m_pictureLock);
    resetPicture();
    replayPage();
    lock.unlock();
    update();
}

// ---- mouse ----

void TrailBoard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    emit sigMousePress();
    if (m_operateStatus == 1 || m_operateStatus == 2) {
        m_currentTrail.clear();
        const QPointF p = normalised(event->localPos());
        m_lastPoint = m_prevPoint = p;
        m_currentTrail.append(p);
        m_drawing = true;
    } else if (m_operateStatus == 0) {
        const int x = int(event->localPos().x()) - kPointerDx;
        const int y = int(event->localPos().y()) - kPointerDy;
        emit sigCursorPointer(true, x, y);
        sendCursor(x, y);
    }
    m_moveCount = 0;
    emit sigFocusTrailboard();
}

void TrailBoard::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    ++m_moveCount;
    if (m_operateStatus == 1 || m_operateStatus == 2) {
        if (!m_drawing)
            return;
        m_prevPoint = m_lastPoint;
        m_lastPoint = normalised(event->localPos());
        m_currentTrail.append(m_lastPoint);
        const QList<QPointF> piece = m_currentTrail.mid(std::max(0, m_currentTrail.size() - 3));
        {
            QMutexLocker lock(&m_pictureLock);
            if (m_operateStatus == 2)
                drawSmoothed(piece, Qt::transparent, m_eraserWidth * height(), true);
            else
                drawSmoothed(piece, m_penColor, penPixels(m_penWidth), false);
        }
        update();
    } else if (m_operateStatus == 0) {
        const int x = int(event->localPos().x()) - kPointerDx;
        const int y = int(event->localPos().y()) - kPointerDy;
        emit sigCursorPointer(true, x, y);
        if (m_moveCount >= kCursorEvery) {
            m_moveCount = 0;
            sendCursor(x, y);
        }
    }
}

void TrailBoard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if ((m_operateStatus == 1 || m_operateStatus == 2) && m_drawing && m_currentTrail.size() > 1)
        sendStroke();
    m_currentTrail.clear();
    m_drawing = false;
    emit sigMouseRelease();
}

void TrailBoard::sendCursor(double x, double y)
{
    const double w = width() > 0 ? width() : 1;
    const double h = height() > 0 ? height() : 1;
    send(KeRoomCommands::cursor(shortest(x / w), shortest(y / h)), false);
}

void TrailBoard::sendStroke()
{
    const int n = m_currentTrail.size();
    const int chunks = (n - 1) / kChunkStep + 1;
    for (int k = 0; k < chunks; ++k) {
        const int from = k * kChunkStep;
        const int to = std::min(from + kChunkSize, n);
        const QString command = trailCommand(m_currentTrail.mid(from, to - from));
        send(command, true);
        m_pageCopy.messages.append(Msg { command, kLocalUser });
    }
}

QString TrailBoard::trailCommand(const QList<QPointF> &chunk) const
{
    QList<QPointF> points;
    points.reserve(chunk.size());
    for (const QPointF &p : chunk)
        points << QPointF(p.x(), toContentY(p.y()));
    const bool eraser = m_operateStatus == 2;
    return withoutWhitespace(
        KeBoardFormat::trail(points, eraser ? m_eraserWidth : m_penWidth, m_penColor.rgb(), eraser));
}

// ---- tools ----

void TrailBoard::setCursorImage(int shape)
{
    static const char *const images[]
        = { nullptr, ":/images/sdthcr_mouse_pen.png", ":/images/sdthcr_mouse_bigeraser.png",
              ":/images/sdthcr_mouse_smalleraser.png", ":/images/thcr_mouse_hand.png" };
    if (shape < 1 || shape > 4)
        return;
    m_cursorShape = shape;
    const QPixmap pixmap(QString::fromLatin1(images[shape]));
    if (pixmap.isNull())
        setCursor(QCursor(shape == 4 ? Qt::PointingHandCursor : Qt::CrossCursor));
    else
        setCursor(QCursor(pixmap, 2, 26));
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
    setCursorImage(1);
    m_operateStatus = 1;
}

void TrailBoard::setPenColor(int pencolors)
{
    if (pencolors < 0 || pencolors >= int(sizeof(kPenColors) / sizeof(kPenColors[0])))
        return;
    m_penColor = QColor(QLatin1String(kPenColors[pencolors]));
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
    m_eraserWidth = size;
}

void TrailBoard::openPolygonPanel(int points)
{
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
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        update();
        return;
    }
    const QJsonObject object = doc.object();
    const QString kind = text(object, "command");
    if (text(object, "domain") != QLatin1String("draw")
        || (kind != QLatin1String("polygon") && kind != QLatin1String("ellipse")))
        return;

    const unsigned rgb = m_penColor.rgb();
    QString command;
    QString drawn; // the same shape in the visible system, for the picture
    if (kind == QLatin1String("polygon")) {
        QList<QPointF> visible, content;
        for (const QJsonValue &v : object.value(QLatin1String("trail")).toArray()) {
            const QJsonObject p = v.toObject();
            const QPointF point(number(p.value(QLatin1String("x"))), number(p.value(QLatin1String("y"))));
            visible << point;
            content << QPointF(point.x(), toContentY(point.y()));
        }
        if (visible.isEmpty())
            return;
        command = KeBoardFormat::polygon(content, rgb);
        drawn = KeBoardFormat::polygon(visible, rgb);
    } else {
        const double x = number(object.value(QLatin1String("x")));
        const double y = number(object.value(QLatin1String("y")));
        const double w = number(object.value(QLatin1String("width")));
        const double h = number(object.value(QLatin1String("height")));
        const double angle = number(object.value(QLatin1String("angle")));
        const double rectHeight = height() > 0 ? h * backGroundHeight / height() : h;
        command = KeBoardFormat::ellipse(x, toContentY(y), w, rectHeight, angle, rgb);
        drawn = KeBoardFormat::ellipse(x, y, w, rectHeight, angle, rgb);
    }
    {
        // Drawn where the panel showed it: no offset, no content mapping.
        QMutexLocker lock(&m_pictureLock);
        const double offset = m_offsetY;
        const double content = m_contentImageHeight;
        m_offsetY = 0;
        m_contentImageHeight = 0;
        drawStored(drawn);
        m_offsetY = offset;
        m_contentImageHeight = content;
    }
    send(command, true);
    m_pageCopy.messages.append(Msg { command, kLocalUser });
    update();
}

// ---- room commands from the UI ----

void TrailBoard::setAllTrails(QByteArray trailData)
{
    m_handler->readMessage(trailData.isEmpty() ? kEmptySynchronize : QString::fromUtf8(trailData));
}

void TrailBoard::setCourseware(QString message)
{
    const QJsonObject object = parseObject(message);
    const QJsonValue contentValue = object.value(QLatin1String("content"));
    const QJsonObject content
        = contentValue.isString() ? parseObject(contentValue.toString()) : contentValue.toObject();
    const QString docId = text(content, "docId");
    if (docId.isEmpty()) {
        qDebug() << "TrailBoard::setCourseware::noDocId" << message.left(500);
        return;
    }
    QStringList urls;
    for (const QJsonValue &v : content.value(QLatin1String("urls")).toArray())
        urls << text(v);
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
    if (m_handler->board()->currentPage().isCourseware) {
        emit sigIsCourseWare();
        return;
    }
    m_handler->deletePage();
}

void TrailBoard::upLoadSendUrlHttp(QString https)
{
    const QJsonObject reply = parseObject(https);
    const QString url = text(reply.value(QLatin1String("data")).toObject(), "url");
    if (text(reply, "result").toLower() != QLatin1String("success") || url.isEmpty()) {
        qDebug() << "TrailBoard::upLoadSendUrlHttp" << https.left(500);
        return;
    }
    m_handler->picture(url, m_widthRate, m_heightRate);
    send(KeRoomCommands::zoomInOut(QStringLiteral("0"), QStringLiteral("1")), true);
}

void TrailBoard::setPictureRate(double widthRate, double heightRate)
{
    m_widthRate = widthRate;
    m_heightRate = heightRate;
}

void TrailBoard::setInterfaceUrls(QString urls)
{
    send(KeRoomCommands::magicface(urls), false);
}

QString TrailBoard::audioNameFor(const QString &supplier) const
{
    if (supplier == QLatin1String("2"))
        return m_services.wayBAudioName ? m_services.wayBAudioName() : QString();
    return QStringLiteral("shengwang");
}

void TrailBoard::startClassBegin()
{
    m_handler->beginLesson();
    m_room->m_lessonStarted = true;
    const QString supplier = m_room->m_supplier;
    send(KeRoomCommands::startClass(m_room->m_videoType, supplier, audioNameFor(supplier)), true);
    send(KeRoomCommands::pageGoto(m_handler->board()->currentIndex()), true);
}

void TrailBoard::handlePageRequest(bool requests)
{
    send(KeRoomCommands::authAnswer(QStringLiteral("gotoPage"), m_room->m_pageControlUserId, requests), true);
}

void TrailBoard::leaveClassroom()
{
    send(KeRoomCommands::systemExitRoom(), false);
    m_handler->socket()->disConnect();
    emit sigCloseAllWidgets();
}

void TrailBoard::disconnectSocket(bool autoReconnect)
{
    if (!autoReconnect)
        m_handler->socket()->disConnect();
}

void TrailBoard::disconnectSocket()
{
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
    send(KeRoomCommands::controlExitRoom(), false);
    m_handler->socket()->disConnect();
    KeProcessControl::instance().taskkill(QStringLiteral("roomview.exe"));
}

void TrailBoard::sendTopicContent(QString tags, QString names, bool status)
{
    if (m_services.postFinishLesson) {
        m_services.postFinishLesson({ { QStringLiteral("tags"), tags }, { QStringLiteral("names"), names },
            { QStringLiteral("status"), status } });
    }
    send(KeRoomCommands::finishClass(), false);
}

void TrailBoard::setSendTopicContent(QString param1, QString param2, QString param3)
{
    if (m_services.postFinishLesson) {
        m_services.postFinishLesson({ { QStringLiteral("param1"), param1 }, { QStringLiteral("param2"), param2 },
            { QStringLiteral("param3"), param3 } });
    }
    send(KeRoomCommands::finishClass(), false);
}

void TrailBoard::setVideoStream(QString types, QString staues, QString times, QString address)
{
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
    send(KeRoomCommands::exitRequest(selfId(), QString::number(types)), true);
}

void TrailBoard::agreeEndLesson(int types)
{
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
    if (id == QLatin1String("0"))
        id = m_data->m_studentList.isEmpty() ? QString() : m_data->m_studentList.first().m_userId;
    if (id.isEmpty()) {
        qDebug() << "TrailBoard::setOperationVideoOrAudio::noStudent" << userId;
        return;
    }
    m_data->m_cameraMicrophone.insert(id, qMakePair(videos, audios));
    send(KeRoomCommands::settinginfo(videos, audios, id), false);
}

void TrailBoard::setOpenSutdentVideo(QString videoType)
{
    send(KeRoomCommands::changeAudioUnnamed(videoType, m_room->m_supplier), true);
}

void TrailBoard::setChangeOldIpToNew()
{
    m_handler->setInRoom(false);
    m_handler->socket()->newConnect();
}

void TrailBoard::setAisle(QString aisle)
{
    m_room->m_supplier = aisle;
}

void TrailBoard::setSigSendIpLostDelay(QString infor)
{
    send(QStringLiteral("SYSTEM") + infor, true);
}

void TrailBoard::setUserAuth(QString userId, QString authStatus)
{
    send(KeRoomCommands::authControl(userId, authStatus), true);
}

QString TrailBoard::justImageIsExisting(QString urls)
{
    const QString local = m_services.cachedEmoticon ? m_services.cachedEmoticon(urls) : QString();
    return local.isEmpty() ? urls : local;
}

void TrailBoard::setRecoverPage()
{
    send(KeRoomCommands::authAnswer(QStringLiteral("gotoPage"), m_room->m_pageControlUserId, false), true);
}

void TrailBoard::finishClassRoom()
{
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
    send(KeRoomCommands::column(QString::number(pageIndex), QString::number(planId), QString::number(cloumnId)), true,
        true);
}

void TrailBoard::lectureCommand(QJsonObject lectureObjecte)
{
    QList<KeRoomCommands::PlanColumn> columns;
    for (const QJsonValue &c : lectureObjecte.value(QLatin1String("columns")).toArray()) {
        const QJsonObject column = c.toObject();
        KeRoomCommands::PlanColumn entry;
        entry.columnId = text(column, "columnId");
        for (const QJsonValue &q : column.value(QLatin1String("questions")).toArray()) {
            // Question ids, or question records that carry one.
            if (q.isObject()) {
                const QJsonObject record = q.toObject();
                entry.questions << (record.contains(QLatin1String("questionId")) ? text(record, "questionId")
                                                                                 : text(record, "id"));
            } else {
                entry.questions << text(q);
            }
        }
        columns << entry;
    }
    send(KeRoomCommands::lessonPlan(text(lectureObjecte, "planId"), text(lectureObjecte, "planName"), columns), true);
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
    send(KeRoomCommands::zoomInOut(shortest(scrollY), QStringLiteral("1")), true);
}

int TrailBoard::getCursorPage(QString docId)
{
    const KeBoardModel *board = m_handler->board();
    const auto pages = board->pages().constFind(docId);
    if (pages == board->pages().constEnd())
        return 1;
    const int remembered = board->rememberedPages().value(docId, -1);
    if (remembered < 0 || remembered >= pages->size())
        return 1;
    return remembered;
}

// ---- room events ----

void TrailBoard::onSigEnterOrSync(int sync)
{
    const bool started = m_room->m_lessonStarted;
    switch (sync) {
    case 0:
    case 1:
        emit sigPromptInterface(QString::number(sync));
        break;
    case 2:
        emit sigPromptInterface(QStringLiteral("2"));
        emit sigPromptInterface(started ? QStringLiteral("22") : QStringLiteral("23"));
        break;
    case 3:
        if (started)
            emit sigPromptInterface(QStringLiteral("4"));
        else
            emit sigPromptInterface(m_room->m_enterRoomStatus ? QStringLiteral("3") : QStringLiteral("5"));
        break;
    case 4:
        emit sigPromptInterface(QStringLiteral("51"));
        break;
    case 6:
        send(KeRoomCommands::authAnswer(QStringLiteral("enterRoom"), selfId(), true), true);
        emit sigPromptInterface(QStringLiteral("6"));
        break;
    case 8:
        if (started)
            emit sigPromptInterface(QStringLiteral("8"));
        break;
    case 9:
    case 10:
    case 12:
    case 13:
    case 14:
    case 50:
    case 52:
    case 61:
    case 68:
    case 88:
        emit sigPromptInterface(QString::number(sync));
        break;
    case 11:
        emit sigPromptInterface(started ? QStringLiteral("11") : QStringLiteral("b_Online"));
        break;
    case 18:
        emit sigPromptInterface(QStringLiteral("lodingCourseFail"));
        break;
    default:
        break;
    }
}

void TrailBoard::slotsStartClass(QString startTimer)
{
    emit sigStartClassTimeData(startTimer);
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
    m_brushPermisions = contents;
    const auto own = contents.constFind(selfId());
    if (own != contents.constEnd())
        m_room->m_userBrushPermisions = own.value();
    else if (m_room->m_lessonStarted)
        m_room->m_userBrushPermisions = QStringLiteral("0");
    if (m_room->m_enterRoomStatus)
        emit sigPromptInterface(QStringLiteral("62"));
}

void TrailBoard::changedWay(QString supplier)
{
    if (!m_room->m_enterRoomStatus || supplier == m_room->m_supplier)
        return;
    emit sigPromptInterface(QStringLiteral("changedWay"));
    m_room->m_supplier = supplier;
    send(KeRoomCommands::changeAudio(supplier, audioNameFor(supplier), m_room->m_videoType), true);
}

void TrailBoard::changedPage()
{
    if (m_room->m_enterRoomStatus)
        send(KeRoomCommands::pageGoto(m_handler->board()->currentIndex()), true);
}

void TrailBoard::onSigUserIdCameraMicrophone(QString usrid, QString camera, QString microphone)
{
    // Only a switch off is reported: 16 the camera, 15 the microphone.
    for (Student &student : m_data->m_studentList) {
        if (student.m_userId != usrid)
            continue;
        if (camera != QLatin1String("1") && camera != student.m_camera)
            emit sigUserIdCameraMicrophone(usrid, 16);
        student.m_camera = camera;
        if (microphone != QLatin1String("1") && microphone != student.m_microphone)
            emit sigUserIdCameraMicrophone(usrid, 15);
        student.m_microphone = microphone;
    }
}

void TrailBoard::onHttpFinished()
{
    qDebug() << "TrailBoard::onHttpFinished";
}

void TrailBoard::onSigSendUrl(QString urls, double width, double height)
{
    emit sigSendUrl(urls, width, height, false, QString());
}

void TrailBoard::onSigSendDocIDPageNo(QString docs)
{
    emit sigSendDocIDPageNo(docs);
}
