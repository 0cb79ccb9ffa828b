// The floor for start-up: a Qt Quick window of the client's size, nothing else.
#include <automation.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/bare.qml")));
    if (engine.rootObjects().isEmpty())
        return -1;
    KeAutomation::attach(engine);
    return app.exec();
}
