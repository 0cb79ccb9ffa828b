// The floor for start-up: a Qt Quick window of the client's size, nothing else.
// With "--like-client" it first asks for shared OpenGL contexts, as the client
// must for its embedded web pages, and picks the render loop the way the
// client does: what the client's set-up alone costs. With "--room" it is a
// window of the classroom window's size.
#include <automation.h>
#include <renderloop.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <cstring>

int main(int argc, char *argv[])
{
    const bool likeClient = argc > 1 && std::strcmp(argv[1], "--like-client") == 0;
    const bool room = argc > 1 && std::strcmp(argv[1], "--room") == 0;
    if (likeClient)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QGuiApplication app(argc, argv);
    if (likeClient)
        KeRenderLoop::choose();
    QQmlApplicationEngine engine;
    engine.load(QUrl(room ? QStringLiteral("qrc:/bare_room.qml") : QStringLiteral("qrc:/bare.qml")));
    if (engine.rootObjects().isEmpty())
        return -1;
    KeAutomation::attach(engine);
    return app.exec();
}
