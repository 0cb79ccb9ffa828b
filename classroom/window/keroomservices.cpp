/*
 * Connects the long-image viewport singleton to the documents and builds each board's service
 * callbacks. install() publishes the viewport as a context property and an image provider, then
 * registers forBoard() as the board's services maker. forBoard() wires the viewport's height
 * signal to one board and returns lambdas that call the viewport, the emoticon cache, the
 * lesson-end post and the board's shape overlay.
 */
#include "keroomservices.h"

#include <getoffsetimage.h>
#include <keemoticoncache.h>
#include <kelessonfinish.h>
#include <trailboard.h>

#include <QMetaObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariant>

namespace {

// The board's document lays the shape overlay ("shapeOverlay") beside the
// board; its openEllipse() and openPolygon(points) make the panels.
void openShapePanel(TrailBoard *board, const char *method, const QVariant &points = QVariant())
{
    QQuickItem *host = board->parentItem();
    QObject *overlay = host ? host->findChild<QObject *>(QStringLiteral("shapeOverlay")) : nullptr;
    // With no parent item or no overlay child, the panel request is silently dropped.
    if (!overlay)
        return;
    // An invalid variant means no argument, so openEllipse() is called without one.
    if (points.isValid())
        QMetaObject::invokeMethod(overlay, method, Q_ARG(QVariant, points));
    else
        QMetaObject::invokeMethod(overlay, method);
}

} // namespace

namespace KeRoomServices {

void install(QQmlEngine *engine)
{
    GetOffsetImage *viewport = GetOffsetImage::instance();
    engine->rootContext()->setContextProperty(QStringLiteral("getOffSetImage"), viewport);
    engine->addImageProvider(QStringLiteral("offsetImage"), viewport->newImageProvider());
    // Boards made after this point get their services from forBoard().
    TrailBoard::setServicesMaker(&forBoard);
}

TrailBoardServices forBoard(TrailBoard *board)
{
    GetOffsetImage *viewport = GetOffsetImage::instance();
    // The viewport measures the long picture; the board maps strokes and
    // scroll positions with that height.
    QObject::connect(viewport, &GetOffsetImage::sigCurrentImageHeight, board, &TrailBoard::setContentImageHeight);

    TrailBoardServices services;
    services.showLongImage = [viewport](const QString &url, double offsetY) {
        // The previous long image is cleared before the new one is loaded at the given offset.
        viewport->clearLongImage();
        viewport->getOffSetImage(url, offsetY);
    };
    services.scrollLongImage = [viewport](double offsetY) {
        viewport->getOffSetImage(offsetY);
    };
    services.boardHeightChanged = [viewport](double height) {
        viewport->setBoardHeight(height);
    };
    services.contentImageHeightChanged = [viewport](double height) {
        viewport->setCurrentImageHeight(height);
    };
    services.cachedEmoticon = [](const QString &url) {
        return KeEmoticonCache::instance()->cachedFile(url);
    };
    services.postFinishLesson = [](const QVariantMap &fields) {
        KeLessonFinish::post(fields);
    };
    services.openPolygonPanel = [board](int points) {
        openShapePanel(board, "openPolygon", QVariant(points));
    };
    services.openEllipsePanel = [board] {
        openShapePanel(board, "openEllipse");
    };
    return services;
}

} // namespace KeRoomServices
