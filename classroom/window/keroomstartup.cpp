/*
 * Carries out roomview's start-up and shutdown steps on the launch record (StudentData). The
 * launch file is read first, then timing overrides are applied, then the text is parsed into the
 * record. The debug log's upload values are built from that record both when the log opens and
 * again at exit.
 */
#include "keroomstartup.h"

#include "keroomwindowlog.h"

#include <curriculumdata.h>
#include <ellipsepanel.h>
#include <externalcallchanncel.h>
#include <handlpinginfor.h>
#include <kecloudclassmanageradapter.h>
#include <kehomeworkmanageradapter.h>
#include <kehomeworkwrittingboard.h>
#include <kelaunchfile.h>
#include <kemediaplaybacklist.h>
#include <keroomhttpclient.h>
#include <keroomtimings.h>
#include <loadinformation.h>
#include <mxresloader.h>
#include <networkaccessmanagerinfor.h>
#include <polygonpanel.h>
#include <screenshotsaveimage.h>
#include <studentdata.h>
#include <trailboard.h>
#include <videorender.h>

#include <crashhandler.h>
#include <debuglog.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QtQml/qqml.h>

#include <algorithm>

namespace KeRoomStartup {

void setProgramPath(StudentData *data, const QString &path)
{
    // The last backslash or slash, whichever comes later, marks the file name. For example,
    // "C:\\a\\roomview.exe" gives "roomview.exe". With no separator, cut is -1 and the whole path
    // is the name.
    const int cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    data->m_programPath = path;
    data->m_programFileName = path.mid(cut + 1);
}

void applyTimingsFromEnvironment()
{
    const QString timing = qEnvironmentVariable("KE_ROOM_TIMING");
    // An unset or empty variable changes nothing. Text that fails to parse is logged, and the
    // defaults keep their earlier values.
    if (!timing.isEmpty() && !KeRoomTimings::parse(timing, &KeRoomTimings::defaults()))
        qCWarning(lcRoomWindow).noquote() << "KE_ROOM_TIMING not understood, kept the usual intervals:" << timing;
}

bool loadLaunchParameters(StudentData *data, QString *launchText)
{
    const KeLaunchFile launch = KeLaunchFile::read(KeLaunchFile::dataFolder());
    // Any status other than Ok ends start-up here: the failure line is logged, and neither timings
    // nor record are touched.
    if (launch.status != KeLaunchFile::Status::Ok) {
        qDebug().noquote() << launch.failureLine;
        return false;
    }
    // Timing overrides apply only after the launch file has been read successfully.
    applyTimingsFromEnvironment();
    // Parsing never fails start-up: what cannot be read stays empty.
    data->parseLaunchText(launch.text);
    if (launchText)
        *launchText = launch.text;
    return true;
}

void registerTypes()
{
    qmlRegisterType<TrailBoard>("TrailBoard", 1, 0, "TrailBoard");
    qmlRegisterType<KeHomeWorkManagerAdapter>("KeHomeWorkManagerAdapter", 1, 0, "KeHomeWorkManagerAdapter");
    qmlRegisterType<KeHomeworkWrittingBoard>("KeHomeworkWrittingBoard", 1, 0, "KeHomeworkWrittingBoard");
    qmlRegisterType<KeCloudClassManagerAdapter>("KeCloudClassManagerAdapter", 1, 0, "KeCloudClassManagerAdapter");
    qmlRegisterType<NetworkAccessManagerInfor>("NetworkAccessManagerInfor", 1, 0, "NetworkAccessManagerInfor");
    qmlRegisterType<LoadInforMation>("LoadInforMation", 1, 0, "LoadInforMation");
    qmlRegisterType<ScreenshotSaveImage>("ScreenshotSaveImage", 1, 0, "ScreenshotSaveImage");
    qmlRegisterType<KeMediaPlaybackList>("KeMediaPlaybackList", 1, 0, "KeMediaPlaybackList");
    qmlRegisterType<EllipsePanel>("EllipsePanel", 1, 0, "EllipsePanel");
    qmlRegisterType<PolygonPanel>("PolygonPanel", 1, 0, "PolygonPanel");
    qmlRegisterType<MxResLoader>("MxResLoader", 1, 0, "MxResLoader");
    qmlRegisterType<CurriculumData>("CurriculumData", 1, 0, "CurriculumData");
    qmlRegisterType<HandlPingInfor>("HandlPingInfor", 1, 0, "HandlPingInfor");
    qmlRegisterType<ExternalCallChanncel>("ExternalCallChanncel", 1, 0, "ExternalCallChanncel");
    qmlRegisterType<VideoRender>("VideoRender", 1, 0, "VideoRender");
}

void installCrashHandler()
{
    KeCrashHandler::install();
}

DebugLogUpload debugLogUpload(const StudentData &data)
{
    DebugLogUpload values;
    const QString logHost = KeRoom::KeHttpClient::serviceHost(QStringLiteral("logupload"), QString());
    values.address = QStringLiteral("http://") + (logHost.isEmpty() ? KeRoom::KeHttpClient::getRunUrl(1) : logHost)
        + QStringLiteral("/log/logUpload");
    values.addressLine = QStringLiteral("=======doUpgrade_LocalLogInfo_To_Server=========== httpsd: ");
    values.apiVersion = data.m_apiVersion;
    values.appVersion = data.m_appVersion;
    values.token = data.m_token;
    // The upload's lesson id is derived from the record's lesson id, the request values' lesson
    // id, the user name and the current time.
    values.lessonId = DebugLog::doGetLessonID(
        data.m_lessonId, StudentData::requestValues().lessonId, data.m_userName, QDateTime::currentDateTime());
    return values;
}

void openDebugLog(const StudentData &data)
{
    DebugLog *log = DebugLog::instance();
    // The path is computed only for the log line. open() takes the application path itself.
    const QString path = DebugLog::logFilePath(QCoreApplication::applicationFilePath(), QDate::currentDate());
    qDebug().noquote() << "==strFileFulPath===" << path;
    // Upload values are set before open(), so any upload that open() starts already has them.
    log->setUploadValues(debugLogUpload(data));
    log->open(QCoreApplication::applicationFilePath());
    log->installMessageHandler();
}

void uploadDebugLogAtExit(const StudentData &data)
{
    DebugLog *log = DebugLog::instance();
    // The values are built again from the record as it stands at exit.
    log->setUploadValues(debugLogUpload(data));
    log->uploadToday();
}

} // namespace KeRoomStartup
