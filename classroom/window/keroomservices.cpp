#include "keroomservices.h"

#include <getoffsetimage.h>
#include <keemoticoncache.h>
#include <kelessonfinish.h>
#include <trailboard.h>

#include <QQmlContext>
#include <QQmlEngine>

namespace KeRoomServices {

void install(QQmlEngine *engine)
{
    GetOffsetImage *viewport = GetOffsetImage::instance();
    engine->rootContext()->setContextProperty(QStringLiteral("getOffSetImage"), viewport);
    engine->addImageProvider(QStringLiteral("offsetImage"), viewport->newImageProvider());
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
    return services;
}

} // namespace KeRoomServices
