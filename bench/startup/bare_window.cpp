// The floor for start-up: a Qt Quick window of the client's size, nothing else.
// With "--shared-gl" it first asks for shared OpenGL contexts, as the client
// must for its embedded web pages, to show what that alone costs.
#include <automation.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <cstring>

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--shared-gl") == 0)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/bare.qml")));
    if (engine.rootObjects().isEmpty())
        return -1;
    KeAutomation::attach(engine);
    return app.exec();
}
