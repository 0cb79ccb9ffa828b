// kelo-sandbox: the tutoring platform on loopback, for running and testing the programs here.

#include "accountservice.h"
#include "classroomcontentservice.h"
#include "classroomprobeservice.h"
#include "launchservice.h"
#include "lessonservice.h"
#include "loguploadservice.h"
#include "miniclassservice.h"
#include "roomcontrolservice.h"
#include "sandboxclassroomserver.h"
#include "sandboxlaunchfiles.h"
#include "sandboxmediarelay.h"
#include "sandboxroomteachers.h"
#include "sandboxserver.h"

#include <kedeployment.h>
#include <kemediaconfig.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {
// The media teacher of the demo lessons 299914 and 299915.
constexpr uint32_t kDemoTeacherUid = 900000506;
// Set only by the signal handler and read by the polling timer in main.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int)
{
    g_stop = 1;
}
} // namespace

// Starts the classroom servers, configures the HTTP services from the options, writes the run
// configuration and the launch files, then runs the event loop until a signal arrives. Bad option
// values exit with 2, and failures to listen or to write exit with 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local tutoring platform for kelostudent and roomview."));
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."),
        QStringLiteral("port"), QString::number(KeDeployment::kSandboxPort) });
    parser.addOption(
        { QStringLiteral("config-dir"), QStringLiteral("Where to write Dezed.dll (default: beside this program)."),
            QStringLiteral("dir"), QCoreApplication::applicationDirPath() });
    parser.addOption({ QStringLiteral("launch-files"),
        QStringLiteral("Also write the demo lesson's courseware-view launch files into dir "
                       "(roomview reads them from Documents/Kelo/temp); may be given more than once."),
        QStringLiteral("dir") });
    parser.addOption({ QStringLiteral("launch-lesson"),
        QStringLiteral("The demo lesson of the launch files: 299914 small class, 299915 one-to-one, 299916 a board "
                       "recorded by the old client, 299917 and 299918 boards of 10k and 50k commands."),
        QStringLiteral("id"), QStringLiteral("299914") });
    parser.addOption(
        { QStringLiteral("launch-finished"), QStringLiteral("The launch files open the lesson as finished.") });
    parser.addOption({ QStringLiteral("launch-student"),
        QStringLiteral("The student of the launch files, the id roomview enters the room under (default: the demo "
                       "lesson's). Given with each of several --launch-files, it names the student of each folder: "
                       "two classrooms in one room."),
        QStringLiteral("id") });
    parser.addOption({ QStringLiteral("classroom-port"),
        QStringLiteral("TCP port of the classroom server on 127.0.0.1 (0 picks a free one)."), QStringLiteral("port"),
        QStringLiteral("0") });
    parser.addOption({ QStringLiteral("classroom-udp-port"),
        QStringLiteral("UDP port of the classroom server on 127.0.0.1 (0 picks a free one)."), QStringLiteral("port"),
        QStringLiteral("0") });
    parser.addOption({ QStringLiteral("teacher-stroke-ms"),
        QStringLiteral("The scripted teacher starts the class and draws a stroke, a shape, the eraser or a page turn "
                       "this often (0: never)."),
        QStringLiteral("ms"), QStringLiteral("3000") });
    parser.addOption({ QStringLiteral("teacher-lesson-steps"),
        QStringLiteral("The scripted teacher ends the lesson (\"finishClass\") after this many steps (0: never; "
                       "POST /sandbox/room/finish?lessonId=X ends it at once)."),
        QStringLiteral("steps"), QStringLiteral("0") });
    parser.addOption({ QStringLiteral("no-teaching"),
        QStringLiteral("The scripted teacher only draws: no pen for the students, no answer to a raised hand, no end "
                       "of the lesson.") });
    parser.addOption({ QStringLiteral("room-faults"),
        QStringLiteral("The classroom server's network: bad (commands and acknowledgements lost, repeated, late) or "
                       "none; POST /sandbox/roomFaults profile=bad|none switches it while running."),
        QStringLiteral("profile"), QStringLiteral("none") });
    parser.addOption(
        { QStringLiteral("version-mode"), QStringLiteral("What the version check answers: none, optional or forced."),
            QStringLiteral("mode"), QStringLiteral("none") });
    parser.addOption({ QStringLiteral("media-teacher"),
        QStringLiteral(
            "The scripted teacher speaks and shows a moving picture in the media channels of the demo lessons and of "
            "every room a classroom enters.") });
    parser.addOption({ QStringLiteral("log-uploads"),
        QStringLiteral("Also keep every uploaded debug log as a file in dir (they are listed at /sandbox/logUploads)."),
        QStringLiteral("dir") });
    parser.addOption({ QStringLiteral("route-pings"),
        QStringLiteral(
            "Keep captured ping outputs of the classroom routes in dir, for roomview's "
            "KE_ROUTE_PING_STANDIN (rewritten when POST /sandbox/routeFault on=1 degrades the first route)."),
        QStringLiteral("dir") });
    parser.process(app);

    // Started before the HTTP services, because its ports go into their setup and into the launch
    // files.
    SandboxClassroomServer classroom;
    if (!classroom.listen(quint16(parser.value(QStringLiteral("classroom-port")).toInt()),
            quint16(parser.value(QStringLiteral("classroom-udp-port")).toInt()))) {
        std::fprintf(stderr, "kelo-sandbox: cannot start the classroom server on 127.0.0.1\n");
        return 1;
    }
    SandboxServer server;
    bool stepsOk = false;
    // Parsed strictly, unlike the other numeric options. A non-number or a negative value stops
    // the program.
    const int lessonSteps = parser.value(QStringLiteral("teacher-lesson-steps")).toInt(&stepsOk);
    if (!stepsOk || lessonSteps < 0) {
        std::fprintf(stderr, "kelo-sandbox: --teacher-lesson-steps takes a number of steps (0: never)\n");
        return 2;
    }
    // The lesson's own teacher in each room, teaching the students there.
    SandboxClassroomServer::Options roomOptions;
    // Captures server by reference, and both objects live in main until it returns.
    roomOptions.teacherOf = [&server](const QString &lessonId) {
        return server.teacherOfRoom(lessonId);
    };
    roomOptions.teaching = !parser.isSet(QStringLiteral("no-teaching"));
    roomOptions.lessonSteps = lessonSteps;
    classroom.setOptions(roomOptions);
    // Not checked: a value that is not a number gives 0, which means the teacher never draws.
    classroom.setScriptedTeacher(parser.value(QStringLiteral("teacher-stroke-ms")).toInt());
    if (!RoomControlService::applyFaultProfile(classroom, parser.value(QStringLiteral("room-faults")))) {
        std::fprintf(stderr, "kelo-sandbox: --room-faults is bad or none\n");
        return 2;
    }
    // Cleared again after the event loop, before the classroom server is destroyed.
    server.roomControl().setClassroom(&classroom);
    server.followLessonEnds(&classroom);
    if (roomOptions.teaching) {
        // The lessons under way have been taught for a while: a classroom
        // entering one finds the board drawn so far.
        const QDateTime now = QDateTime::currentDateTime();
        for (const LessonService::Lesson &l : server.lessons().lessons()) {
            // Takes the open lessons whose time span contains now. A 60-minute lesson that began
            // 10 minutes ago qualifies, and one that starts in 20 minutes does not.
            if (l.lessonStatus == 0 && l.start <= now && l.start.addSecs(l.minutes * 60) > now)
                classroom.teachBeforehand(QString::number(l.lessonId), SandboxClassroomServer::kScriptSteps - 1);
        }
        // The mini class's live room is pre-drawn as well, since it is not among the stored
        // lessons.
        classroom.teachBeforehand(MiniClassService::liveRoomOf(QString::number(MiniClassService::kLivePlan)),
            SandboxClassroomServer::kScriptSteps - 1);
    }
    AccountService::VersionMode versionMode;
    if (!AccountService::parseVersionMode(parser.value(QStringLiteral("version-mode")).toStdString(), &versionMode)) {
        std::fprintf(stderr, "kelo-sandbox: --version-mode is none, optional or forced\n");
        return 2;
    }
    server.accounts().setVersionMode(versionMode);
    if (parser.isSet(QStringLiteral("log-uploads")))
        server.logUploads().setKeepFolder(parser.value(QStringLiteral("log-uploads")));
    // Both services hand these ports to clients, so they must match the running classroom server.
    server.miniClasses().setClassroomPorts(classroom.tcpPort(), classroom.udpPort());
    server.launches().setClassroomPorts(classroom.tcpPort(), classroom.udpPort());
    // A second route to the classroom on 127.0.0.2: where the room connection
    // goes when the first route degrades (its links are dropped then).
    SandboxClassroomServer secondRoute;
    // Gets the same teacher options and lesson-end tracking as the first route. A failed listen
    // only leaves route 1 unset and does not stop the program.
    secondRoute.setOptions(roomOptions);
    server.followLessonEnds(&secondRoute);
    secondRoute.setScriptedTeacher(parser.value(QStringLiteral("teacher-stroke-ms")).toInt());
    server.probe().setRoutePorts(0, classroom.tcpPort(), classroom.udpPort());
    if (secondRoute.listen(0, 0, QHostAddress(QStringLiteral("127.0.0.2"))))
        server.probe().setRoutePorts(1, secondRoute.tcpPort(), secondRoute.udpPort());
    // The change is queued onto the classroom object's thread. When degraded, a fresh Faults with
    // refuse set is applied and the open links are closed; otherwise the Faults has refuse
    // cleared.
    server.probe().setDegradeHook([&classroom](bool degraded) {
        QMetaObject::invokeMethod(&classroom, [&classroom, degraded] {
            SandboxClassroomServer::Faults faults;
            faults.refuse = degraded;
            classroom.setFaults(faults);
            if (degraded)
                classroom.closeLinks();
        });
    });
    if (parser.isSet(QStringLiteral("route-pings")))
        server.probe().setCaptureFolder(parser.value(QStringLiteral("route-pings")));
    // Started only after all services are configured, so the first request finds them ready. Port
    // 0 lets the system pick one.
    if (!server.start(parser.value(QStringLiteral("port")).toInt())) {
        std::fprintf(
            stderr, "kelo-sandbox: cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value(QStringLiteral("port"))));
        return 1;
    }
    const QString dir = parser.value(QStringLiteral("config-dir"));
    // The run configuration is written after start, so it can name the port actually bound.
    if (!server.writeRunConfiguration(dir)) {
        std::fprintf(stderr, "kelo-sandbox: cannot write %s/Dezed.dll\n", qPrintable(dir));
        return 1;
    }
    if (parser.isSet(QStringLiteral("launch-files"))) {
        SandboxLaunchFiles::Lesson lesson;
        lesson.httpHost = QString::fromStdString(server.host());
        lesson.port = classroom.tcpPort();
        lesson.udpPort = classroom.udpPort();
        lesson.lessonId = parser.value(QStringLiteral("launch-lesson")).toLongLong();
        lesson.smallClass = lesson.lessonId == ClassroomContentService::kSmallClassLesson;
        // "1" opens the lesson as finished; an empty status leaves it as the files' default.
        lesson.lessonStatus = parser.isSet(QStringLiteral("launch-finished")) ? QStringLiteral("1") : QString();
        lesson.token = QString::fromStdString(server.accounts().issueToken());
        // The lesson's room holds what was drawn so far: the recorded board
        // (the long generated ones excepted).
        if (lesson.lessonId < ClassroomContentService::kLarge10kLesson) {
            const QByteArray board = ClassroomContentService::recordedBoard(lesson.lessonId, lesson.httpHost);
            for (const QByteArray &line : board.split('\n')) {
                // From a line such as "...}#payload" that mentions "domain", only the text after
                // "}#" is sent into the room as a teacher command. Lines where "}#" is missing or
                // at the very start are skipped.
                const int body = line.indexOf("}#");
                if (line.contains("domain") && body > 0)
                    classroom.teacherSend(QString::number(lesson.lessonId), QString::fromUtf8(line.mid(body + 2)));
            }
        }
        // One folder per --launch-files; the n-th --launch-student is the
        // student of the n-th folder.
        const QStringList launchDirs = parser.values(QStringLiteral("launch-files"));
        const QStringList students = parser.values(QStringLiteral("launch-student"));
        for (int i = 0; i < launchDirs.size(); ++i) {
            // Each folder gets its own copy, so setting one folder's student does not carry over
            // to the next. Folders beyond the given students keep the demo lesson's student.
            SandboxLaunchFiles::Lesson files = lesson;
            if (i < students.size()) {
                bool ok = false;
                const qint64 id = students.at(i).toLongLong(&ok);
                // Stops at the first bad id, after the earlier folders have already been written.
                if (!ok || id <= 0) {
                    std::fprintf(stderr, "kelo-sandbox: --launch-student takes a user id (a positive number), got %s\n",
                        qPrintable(students.at(i)));
                    return 2;
                }
                files.setStudent(id);
            }
            if (!SandboxLaunchFiles::write(launchDirs.at(i), files)) {
                std::fprintf(
                    stderr, "kelo-sandbox: cannot write the launch files into %s\n", qPrintable(launchDirs.at(i)));
                return 1;
            }
        }
    }
    // Stays empty unless media teachers are requested, and is reset before the server stops.
    std::unique_ptr<SandboxRoomTeachers> teachers;
    if (parser.isSet(QStringLiteral("media-teacher"))) {
        KeMediaConfig media;
        media.relayHost = QStringLiteral("127.0.0.1");
        // Points the scripted teachers at the sandbox's own media relay on loopback.
        media.relayPort = server.mediaRelay().port();
        teachers = std::make_unique<SandboxRoomTeachers>(media);
        for (long long lesson :
            { ClassroomContentService::kSmallClassLesson, ClassroomContentService::kOneToOneLesson })
            teachers->teach(QString::number(lesson), kDemoTeacherUid);
        // Every other room from the moment a classroom enters it, as the
        // lesson's teacher (the id the classroom knows the teacher's tile by).
        teachers->follow(&classroom, kDemoTeacherUid);
        teachers->follow(&secondRoute, kDemoTeacherUid);
    }
    // These lines are flushed at once, so a process reading this program's output sees the
    // addresses before any request.
    std::printf("kelo-sandbox listening on %s\n", server.baseUrl().c_str());
    std::printf("kelo-sandbox wrote %s\n", qPrintable(QDir(dir).filePath(QStringLiteral("Dezed.dll"))));
    std::printf("kelo-sandbox classroom server on 127.0.0.1 tcp %d udp %d\n", classroom.tcpPort(), classroom.udpPort());
    std::fflush(stdout);

    // Handlers are installed after startup; a signal during startup ends the process with its
    // default action.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The classroom server needs the event loop; the signal is looked at often.
    QTimer stopCheck;
    // Checks the flag every 100 ms and leaves the event loop on the next tick after a signal.
    QObject::connect(&stopCheck, &QTimer::timeout, &app, [&app] {
        if (g_stop)
            app.quit();
    });
    stopCheck.start(100);
    app.exec();
    // Runs in this order: the classroom is detached, then the degrade hook that captured it is
    // cleared, then the media teachers are destroyed, and only then does the HTTP server stop,
    // before the stack objects are destroyed.
    server.roomControl().setClassroom(nullptr);
    server.probe().setDegradeHook({});
    teachers.reset();
    server.stop();
    return 0;
}
