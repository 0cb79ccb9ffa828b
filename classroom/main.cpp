// roomview: the classroom window of one lesson.

#include <keroomstartup.h>
#include <keroomwindow.h>
#include <studentdata.h>

#include <automation.h>
#include <singleinstance.h>

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>

#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/stu64.ico")));

    StudentData &studentData = StudentData::instance();
    KeRoomStartup::setProgramPath(&studentData, QString::fromLocal8Bit(argc > 0 ? argv[0] : ""));

    KeSingleInstance guard(QStringLiteral("roomview"));
    if (!guard.acquire()) {
        qDebug().noquote() << "roomview has already been running, please exit and run again.";
        return 0;
    }
    if (!KeRoomStartup::loadLaunchParameters(&studentData))
        return 0;

    qDebug().noquote() << QStringLiteral("============================================= Begin to run %1.")
                              .arg(studentData.m_programFileName);

    // Every lesson of this program uses the current (not the 16:10) layout.
    const KeRoomWindow window(QGuiApplication::primaryScreen(), false);
    KeRoomStartup::registerTypes();
    window.setBoardGeometry(&studentData);
    window.setWindowIcon();

    auto engine = std::make_unique<QQmlApplicationEngine>();
    window.publish(engine->rootContext(), studentData);
    engine->load(QUrl(QStringLiteral("qrc:/main.qml")));
    if (engine->rootObjects().isEmpty())
        return -1;
    KeAutomation::attach(*engine);

    const int code = app.exec();
    engine.reset();
    return code;
}
