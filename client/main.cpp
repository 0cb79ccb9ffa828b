// kelostudent: the student client.

#include "keclientlog.h"
#include "kehttpclient.h"
#include "keprocessvalues.h"
#include "kerunconfig.h"
#include "kestartup.h"

#include <appexit.h>
#include <automation.h>
#include <fontwarmup.h>
#include <notifier.h>
#include <processcontrol.h>
#include <renderloop.h>
#include <singleinstance.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlComponent>

int main(int argc, char *argv[])
{
    // The font configuration loads while the application object loads the
    // graphics driver.
    const KeFontWarmup fontWarmup(KeStartup::uiFontFamily());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    KeRenderLoop::prepareApplication();
    QApplication app(argc, argv);
    KeStartup::installCrashHandler();
    QApplication::setFont(QFont(KeStartup::uiFontFamily()));
    const QIcon icon(QStringLiteral(":/RoRevev/stu.ico"));
    QApplication::setWindowIcon(icon);

    QElapsedTimer launchTimer;
    launchTimer.start();

    KeStartup::initTelemetry();

    KeProcessValues &values = keProcessValues();
    values.initExecutable(QCoreApplication::applicationFilePath());

    KeSingleInstance guard(QStringLiteral("kelostudent"));
    if (!guard.acquire()) {
        KeNotifier::information(
            QString::fromUtf8(KeProcessValues::kMessageTitle), QStringLiteral("程序已经启动, 请先关闭程序, 再打开."));
        qDebug() << "kelotuStudent has already been running, please exit and run again.";
        return 0;
    }

    KeStartup::registerTypes();
    const QByteArray renderer = KeRenderLoop::choose();

    // The engine reads the window's documents and their imports on its loader
    // thread while this thread opens the UI font, makes the account manager
    // and checks the version; the window itself is made after the check, as
    // before.
    QQmlApplicationEngine engine;
    // Quitting (the window's close dialog) may come while a blocking request
    // or the start-up's location step waits in a nested loop, where a plain
    // quit of the application would be lost.
    QObject::connect(&engine, &QQmlEngine::quit, &app, [] { KeAppExit::request(0); });
    const QUrl mainDocument(QStringLiteral("qrc:/main.qml"));
    auto *preload = new QQmlComponent(&engine, mainDocument, QQmlComponent::Asynchronous, &engine);
    KeStartup::openUiFont();

    KeStartup::createAccountManager();
    const QJsonObject version = KeStartup::checkVersion();

    QApplication::setWindowIcon(icon);
    KeStartup::publishContext(engine.rootContext(), version);

    KeStartup::initDebugLog(values.exeFileName);
    qDebug().noquote()
        << QStringLiteral("============================================= Begin to run %1.").arg(values.exeFileName);
    qCDebug(lcClient).noquote() << "OpenGL renderer:" << renderer << "render loop:" << qgetenv("QSG_RENDER_LOOP");

    engine.load(mainDocument);
    delete preload;
    if (engine.rootObjects().isEmpty())
        return -1;
    KeAutomation::attach(engine);

    KeStartup::locate();
    KeStartup::reportLaunch(launchTimer.elapsed() / 1000);

    const int code = app.exec();
    // The exit upload runs on its own thread; the process waits for it, bounded.
    KeStartup::finishDebugLog(25000);
    if (code == KeProcessValues::kRestartCode) {
        // The new copy must find the guard free.
        guard.release();
        KeProcessControl::instance().startDetached(values.exePath, {});
        return 0;
    }
    return code;
}
