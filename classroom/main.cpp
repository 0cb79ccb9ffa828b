// roomview: the classroom window of one lesson.

#include <kecloudclassmanageradapter.h>
#include <kehomeworkmanageradapter.h>
#include <kelaunchfile.h>
#include <keoldlayout.h>
#include <keroomlayout.h>
#include <keroomtimings.h>
#include <studentdata.h>
#include <trailboard.h>

#include <automation.h>
#include <singleinstance.h>

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QtQml/qqml.h>
#include <QScreen>

#include <algorithm>
#include <memory>

namespace {

// The UI types come with the board, roster, media and content pieces; each
// registers itself here under its own import name, version 1.0, in the order
// the UI documents expect: TrailBoard, NetworkAccessManagerInfor,
// MxResLoader, PolygonPanel, EllipsePanel, LoadInforMation,
// ScreenshotSaveImage, CurriculumData, ExternalCallChanncel, VideoRender,
// HandlPingInfor, KeHomeWorkManagerAdapter, KeHomeworkWrittingBoard,
// KeCloudClassManagerAdapter.
void registerRoomTypes()
{
    qmlRegisterType<TrailBoard>("TrailBoard", 1, 0, "TrailBoard");
    qmlRegisterType<KeHomeWorkManagerAdapter>("KeHomeWorkManagerAdapter", 1, 0, "KeHomeWorkManagerAdapter");
    qmlRegisterType<KeCloudClassManagerAdapter>("KeCloudClassManagerAdapter", 1, 0, "KeCloudClassManagerAdapter");
}

QString programFileName(const QString &path)
{
    // The client starts us by a Windows path; elsewhere "/" separates.
    const int cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/stu64.ico")));

    // The crash handler of the debug log is installed here once it lands.

    StudentData &studentData = StudentData::instance();
    studentData.m_programPath = QString::fromLocal8Bit(argc > 0 ? argv[0] : "");
    studentData.m_programFileName = programFileName(studentData.m_programPath);

    KeSingleInstance guard(QStringLiteral("roomview"));
    if (!guard.acquire()) {
        qDebug().noquote() << "roomview has already been running, please exit and run again.";
        return 0;
    }

    const KeLaunchFile launch = KeLaunchFile::read(KeLaunchFile::dataFolder());
    if (launch.status != KeLaunchFile::Status::Ok) {
        qDebug().noquote() << launch.failureLine;
        return 0;
    }

    // Test runs of the classroom shorten the link's intervals.
    const QString timing = qEnvironmentVariable("KE_ROOM_TIMING");
    if (!timing.isEmpty() && !KeRoomTimings::parse(timing, &KeRoomTimings::defaults()))
        qWarning().noquote() << "KE_ROOM_TIMING not understood, kept the usual intervals:" << timing;

    // The server address list refresh takes the raw text first once server
    // probing lands; parsing never fails start-up.
    studentData.parseLaunchText(launch.text);

    qDebug().noquote() << QStringLiteral("============================================= Begin to run %1.")
                              .arg(studentData.m_programFileName);

    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect geometry = screen ? screen->geometry() : QRect(0, 0, 1440, 900);
    const QRect available = screen ? screen->availableGeometry() : geometry;

    // The recorded board decides the old 16:10 layout: its version lines set
    // the flag. The board is kept and handed over again when the window asks.
    auto cloudClass = std::make_unique<KeCloudClassManagerAdapter>();
    cloudClass->getLessonWriteTrail(studentData.m_lessonId);
    const bool oldLayout = KeOldLayout::isOld();

    const KeRoomLayout layout = KeRoomLayout::compute(geometry.width(), geometry.height(), oldLayout);
    registerRoomTypes();
    studentData.m_midHeight = layout.middleHeight * 0.82;
    studentData.m_midWidth = layout.middleWidth * 0.82;
    studentData.m_fullWidth = layout.fullWidth * 0.89;
    studentData.m_fullHeight = layout.fullHeight * 0.89;

    QApplication::setWindowIcon(QIcon(KeRoomLayout::iconForTaskbar(geometry.height() - available.height())));

    auto engine = std::make_unique<QQmlApplicationEngine>();
    QQmlContext *context = engine->rootContext();
    for (const auto &value : layout.contextValues())
        context->setContextProperty(value.first, value.second);
    context->setContextProperty(QStringLiteral("lessonIsFinished"), studentData.m_lessonStatus == QLatin1String("1"));
    context->setContextProperty(QStringLiteral("currentIsOldVersion"), oldLayout);
    // The offset-image singleton and its "offsetImage" provider come with the long image viewport.
    context->setContextProperty(QStringLiteral("getOffSetImage"), static_cast<QObject *>(nullptr));

    engine->load(QUrl(QStringLiteral("qrc:/main.qml")));
    if (engine->rootObjects().isEmpty())
        return -1;
    KeAutomation::attach(*engine);

    const int code = app.exec();
    engine.reset();
    cloudClass.reset();
    return code;
}
