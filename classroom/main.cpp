// roomview: the classroom window of one lesson.

#include <kecloudclassmanageradapter.h>
#include <keoldlayout.h>
#include <keroomservices.h>
#include <keroomstartup.h>
#include <keroomwindow.h>
#include <operationchannel.h>
#include <resetipsettingfile.h>
#include <studentdata.h>

#include <automation.h>
#include <fontwarmup.h>
#include <renderloop.h>
#include <singleinstance.h>

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>

#include <memory>

int main(int argc, char *argv[])
{
    // The font configuration loads while the application object loads the
    // graphics driver; the window's texts are Chinese.
    const KeFontWarmup fontWarmup(QStringLiteral("Noto Sans CJK SC"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    KeRenderLoop::prepareApplication();
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(classroommedia);
    KeRoomStartup::installCrashHandler();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/stu64.ico")));

    StudentData &studentData = StudentData::instance();
    KeRoomStartup::setProgramPath(&studentData, QString::fromLocal8Bit(argc > 0 ? argv[0] : ""));

    KeSingleInstance guard(QStringLiteral("roomview"));
    if (!guard.acquire()) {
        qDebug().noquote() << "roomview has already been running, please exit and run again.";
        return 0;
    }
    QString launchText;
    if (!KeRoomStartup::loadLaunchParameters(&studentData, &launchText))
        return 0;
    // The routes the room connection falls back on; forgets the last run's
    // measurements. The list is asked for now and taken before the window
    // loads: the recorded board downloads meanwhile.
    ResetIpSettingFile resetIp;
    resetIp.start(launchText);

    KeRoomStartup::openDebugLog(studentData);
    qDebug().noquote() << QStringLiteral("============================================= Begin to run %1.")
                              .arg(studentData.m_programFileName);

    KeRoomStartup::registerTypes();
    // The window has no web views or shader effects: on a processor-run
    // OpenGL it draws with the raster renderer.
    const QByteArray renderer = KeRenderLoop::choose(KeRenderLoop::SoftwareGl::RasterSceneGraph);
    qDebug().noquote() << "roomview::renderer" << (renderer.isEmpty() ? QByteArray("none") : renderer) << "scene graph"
                       << (QQuickWindow::sceneGraphBackend().isEmpty() ? QStringLiteral("default")
                                                                       : QQuickWindow::sceneGraphBackend());
    auto engine = std::make_unique<QQmlApplicationEngine>();
    // The window's documents compile on the engine's loader thread while the
    // recorded board downloads; loading the window later takes them from the
    // engine's cache. Nothing is created before the layout is known.
    const QUrl mainDocument(QStringLiteral("qrc:/main.qml"));
    auto compiling = std::make_unique<QQmlComponent>(engine.get(), mainDocument, QQmlComponent::Asynchronous);

    // The recorded board decides the old 16:10 layout: its version lines set
    // the flag. The board is kept and handed over again when the window asks.
    auto cloudClass = std::make_unique<KeCloudClassManagerAdapter>();
    cloudClass->getLessonWriteTrail(studentData.m_lessonId);
    resetIp.finish();

    const KeRoomWindow window(QGuiApplication::primaryScreen(), KeOldLayout::isOld());
    window.setBoardGeometry(&studentData);
    window.setWindowIcon();

    window.publish(engine->rootContext(), studentData);
    KeRoomServices::install(engine.get());
    engine->load(mainDocument);
    compiling.reset();
    if (engine->rootObjects().isEmpty())
        return -1;
    KeAutomation::attach(*engine);
    // The media controller (engines, camera) is made once the window shows.
    if (auto *shown = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst())) {
        auto made = std::make_shared<QMetaObject::Connection>();
        *made = QObject::connect(
            shown, &QQuickWindow::frameSwapped, &app,
            [made] {
                QObject::disconnect(*made);
                OperationChannel::instance();
            },
            Qt::QueuedConnection);
    }

    const int code = app.exec();
    engine.reset();
    cloudClass.reset();
    // Closing the window sends the day's log; it waits for the start-up upload first.
    KeRoomStartup::uploadDebugLogAtExit(studentData);
    return code;
}
