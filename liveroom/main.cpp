// The live classroom: the program the client starts when a student (or a
// listener) enters a one-to-one lesson or a small class. It reads the launch
// file the client wrote, enters the room at once and stays in it until the
// lesson ends or the student leaves.

#include <keliveroom.h>
#include <keliveroomkind.h>
#include <keliveroomlaunch.h>
#include <keskyclassentry.h>

#include <kedeployment.h>
#include <kelaunchfile.h>
#include <keroomhttpclient.h>
#include <keroomservices.h>
#include <keroomstartup.h>
#include <keroomwindow.h>
#include <studentdata.h>
#include <temporaryparameter.h>

#include <appexit.h>
#include <automation.h>
#include <fontwarmup.h>
#include <notifier.h>
#include <renderloop.h>
#include <singleinstance.h>

#include <QApplication>
#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>

#include <cstdio>
#include <memory>

namespace {

// A start that cannot go on: the reason goes to the log, to the student, and
// as the last line of standard error, which the client shows; exit code 2.
int refuseStart(const QString &reason)
{
    qDebug().noquote() << "liveroom::start::failed" << reason;
    KeNotifier::critical(QStringLiteral("课堂"), reason);
    std::fprintf(stderr, "%s\n", reason.toUtf8().constData());
    std::fflush(stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    const KeFontWarmup fontWarmup(QStringLiteral("Noto Sans CJK SC"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    KeRenderLoop::prepareApplication();
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(classroommedia);
    Q_INIT_RESOURCE(liveroom);
    KeRoomStartup::installCrashHandler();

    // The name we were started under says who and which kind of lesson.
    const QString programPath = QString::fromLocal8Bit(argc > 0 ? argv[0] : "");
    // Started for a live-room lesson: one "appurl://?" argument, the room
    // asked from the live-room service; otherwise the name says which kind.
    const bool skyClass = KeSkyClassEntry::isSkyClassProgram(programPath);
    const KeSkyClassEntry skyClassEntry
        = skyClass ? KeSkyClassEntry::fromArguments(app.arguments().mid(1)) : KeSkyClassEntry();
    if (skyClass && !skyClassEntry.isValid())
        return refuseStart(skyClassEntry.error);
    const KeLiveRoomKind kind = skyClass ? KeLiveRoomKind::fromProgramName(
                                    skyClassEntry.listener ? QStringLiteral("auditroom") : QStringLiteral("duoroom"))
                                         : KeLiveRoomKind::fromProgramName(programPath);
    if (!kind.isValid())
        return refuseStart(QStringLiteral("无法识别的课堂程序: ") + kind.programName());

    StudentData &studentData = StudentData::instance();
    KeRoomStartup::setProgramPath(&studentData, programPath);

    KeSingleInstance guard(skyClass ? QStringLiteral("liveroomskyclass") : kind.guardKey());
    if (!guard.acquire()) {
        qDebug().noquote() << kind.programName() << "has already been running, please exit and run again.";
        return 0;
    }

    const KeLiveRoomLaunch launch = skyClass
        ? skyClassEntry.fetchLaunch(
            KeSkyClassEntry::enterUrl(KeRoom::KeHttpClient::serviceHost(
                                          QStringLiteral("liveroom"), QString::fromUtf8(KeDeployment::kLiveRoomHost)),
                KeRoom::KeHttpClient::serviceHost(QStringLiteral("stages"), QString()), skyClassEntry.envType))
        : KeLiveRoomLaunch::readFile(
            KeLaunchFile::dataFolder() + kind.launchFileName(), kind.isSmallClass(), kind.isListener());
    if (!launch.isValid())
        return refuseStart(launch.error);
    launch.apply(&studentData);
    KeRoomStartup::applyTimingsFromEnvironment();
    if (kind.isListener()) {
        // A listener's camera and microphone stay off in every route.
        studentData.m_cameraMicrophone.insert(
            studentData.m_selfStudent.m_userId, qMakePair(QStringLiteral("0"), QStringLiteral("0")));
    }

    KeRoomStartup::openDebugLog(studentData);
    qDebug().noquote() << QStringLiteral("============================================= Begin to run %1.")
                              .arg(studentData.m_programFileName);
    qDebug().noquote() << "liveroom::start" << (skyClass ? QStringLiteral("skyclass") : kind.programName()) << "room"
                       << launch.roomId << "as" << launch.selfId << (launch.tcp ? "tcp" : "udp") << launch.address
                       << launch.port << launch.udpPort;

    KeRoomStartup::registerTypes();
    // No web views or shader effects here either: on a processor-run OpenGL
    // the classroom draws with the raster renderer.
    KeRenderLoop::choose(KeRenderLoop::SoftwareGl::RasterSceneGraph);

    KeLiveRoom liveRoom(&studentData, &TemporaryParameter::instance(), kind.isListener(), kind.isSmallClass());
    liveRoom.loadHandsUp(QCoreApplication::applicationDirPath());
    bool delayOk = false;
    const int endDelay = qEnvironmentVariableIntValue("KE_LIVEROOM_END_DELAY", &delayOk);
    if (delayOk && endDelay >= 0)
        liveRoom.setEndDelayMs(endDelay);
    QObject::connect(&liveRoom, &KeLiveRoom::finished, &app, [](int code) { KeAppExit::request(code); });

    auto engine = std::make_unique<QQmlApplicationEngine>();
    const KeRoomWindow window(QGuiApplication::primaryScreen(), false);
    window.setBoardGeometry(&studentData);
    window.setWindowIcon();
    window.publish(engine->rootContext(), studentData);
    engine->rootContext()->setContextProperty(QStringLiteral("liveRoom"), &liveRoom);
    KeRoomServices::install(engine.get());
    engine->load(QUrl(QStringLiteral("qrc:/liveroom/main.qml")));
    if (engine->rootObjects().isEmpty())
        return refuseStart(QStringLiteral("课堂窗口无法打开"));
    KeAutomation::attach(*engine);

    const int code = app.exec();
    engine.reset();
    KeRoomStartup::uploadDebugLogAtExit(studentData);
    return code;
}
