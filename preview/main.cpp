// docpeek: the courseware preview of a room's cloud disk.

#include "coursewareinfo.h"
#include "kepreviewstartup.h"
#include "toolbar.h"
#include "userinfomanager.h"

#include <automation.h>
#include <fontwarmup.h>
#include <renderloop.h>
#include <singleinstance.h>

#include <QDebug>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QScreen>

int main(int argc, char *argv[])
{
    const KeFontWarmup fontWarmup(QStringLiteral("Noto Sans CJK SC"));
    // The web courseware view shares OpenGL contexts with the window; the
    // web engine is loaded only when a page is first opened.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    // Built after setAttribute, because Qt reads AA_ShareOpenGLContexts only when the application
    // object is created.
    QGuiApplication app(argc, argv);
    QGuiApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC")));

    KeSingleInstance guard(QStringLiteral("docpeek"));
    // A second start leaves with 0 and without a window, so the caller sees no failure.
    if (!guard.acquire()) {
        qDebug() << "docpeek has already been running, please exit and run again.";
        return 0;
    }

    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/logoxq/logoxq.ico")));
    // Registered before engine.load so that main.qml can import these types at version 1.0.
    qmlRegisterType<CoursewareInfo>("CoursewareInfo", 1, 0, "CoursewareInfo");
    qmlRegisterType<ToolBar>("ToolBar", 1, 0, "ToolBar");
    KeRenderLoop::choose();

    const QSize screen = QGuiApplication::primaryScreen()->size();
    // The primary screen's size in device-independent pixels feeds the 16:9 arithmetic.
    const KePreviewStartup::ScreenMetrics metrics = KePreviewStartup::screenMetrics(screen.width(), screen.height());
    QQmlApplicationEngine engine;
    QQmlContext *context = engine.rootContext();
    // Set on the root context before loading, so the QML bindings see these numbers from their
    // first evaluation.
    context->setContextProperty(QStringLiteral("fullWidths"), metrics.fullWidths);
    context->setContextProperty(QStringLiteral("fullHeights"), metrics.fullHeights);
    context->setContextProperty(QStringLiteral("fullWidth"), metrics.fullWidth);
    context->setContextProperty(QStringLiteral("fullHeight"), metrics.fullHeight);
    context->setContextProperty(QStringLiteral("midWidth"), metrics.midWidth);
    context->setContextProperty(QStringLiteral("midHeight"), metrics.midHeight);
    engine.addImportPath(QCoreApplication::applicationDirPath());

    // mid(1) drops the program name, as fromArguments expects.
    const KePreviewStartup::LaunchParameters p = KePreviewStartup::fromArguments(app.arguments().mid(1));
    // apiUrl is empty when envType is rejected. It is stored all the same, and the window then
    // gets an empty address.
    const QString apiUrl
        = KePreviewStartup::apiUrl(p.envType, KePreviewStartup::liveRoomHost(QCoreApplication::applicationDirPath()));
    // Filled before main.qml loads, so that the window's first getUserInfo() call already finds
    // the launch parameters.
    UserInfoManager::getInstance()->setUserInfo(QJsonObject { { QStringLiteral("roomId"), p.roomId },
        { QStringLiteral("appId"), p.appId }, { QStringLiteral("apiUrl"), apiUrl },
        { QStringLiteral("appKey"), p.appKey }, { QStringLiteral("token"), p.token } });

    engine.load(QUrl(QStringLiteral("qrc:/main.qml")));
    // A QML file that fails to load leaves no root object, and the program ends with -1.
    if (engine.rootObjects().isEmpty())
        return -1;
    KeAutomation::attach(engine);
    return app.exec();
}
