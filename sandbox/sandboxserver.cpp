/*
 * Runs the sandbox platform's HTTP server on loopback. The constructor installs a request logger
 * and the shared routes, then builds each service around this server. start binds the port, starts
 * the media relay and runs the listener on its own thread until stop. Services check requests
 * through fields, checkSign and admitStudent, and they write through one sink that a mutex guards
 * against the request threads. writeRunConfiguration turns the bound host and the relay port into
 * the INI file, so it writes real ports only after start.
 */
#include "sandboxserver.h"

#include "accountservice.h"
#include "classroomcontentservice.h"
#include "classroommediaservice.h"
#include "classroomprobeservice.h"
#include "clouddiskservice.h"
#include "homeworkservice.h"
#include "launchservice.h"
#include "lessonservice.h"
#include "loguploadservice.h"
#include "mediaservice.h"
#include "miniclassservice.h"
#include "roomcontrolservice.h"
#include "sandboxclassroomserver.h"
#include "sandboxmediarelay.h"
#include "telemetryservice.h"

#include <httplib.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

struct SandboxServer::Runner
{
    std::thread thread;
};

namespace {

// One H5 link. writeRunConfiguration stores it under "V2.4/" + key as host + tail, and the "/h5/"
// route looks a request's path segment up in tail to find the title.
struct H5Page
{
    const char *key; // run-configuration key of the link
    const char *tail; // path and the start of the query after the host
    const char *title;
};

// The segment between "/h5/" and "?" of each tail must be word characters, or the "/h5/(\w+)"
// route never matches it and that page shows no title.
const H5Page kPages[] = {
    { "stu_ForgetPassword", "/h5/forgetPassword?from=stu", "找回密码" },
    { "stu_SignUp", "/h5/signUp?from=stu", "注册" },
    { "stu_LiveLesson", "/h5/liveLesson?from=stu", "直播课" },
    { "stu_MyLive", "/h5/myLive?token=", "我的直播" },
    { "stu_SqReport", "/h5/sqReport?userId=", "SQ学商报告" },
    { "stu_Plan", "/h5/plan?userId=", "课程规划" },
    { "stu_ClassroomReport", "/h5/classroomReport?lessonId=", "课堂报告" },
    { "stu_miniClassOrderList", "/h5/miniClassOrderList?token=", "我的订单" },
    { "stu_miniClassMiniHome", "/h5/miniHome?token=", "小班课首页" },
};

// One lock shared by every SandboxServer's sink. log holds it while the sink runs, so lines from
// request threads never interleave. A sink must not call log itself, since std::mutex is not
// recursive.
std::mutex g_logMutex;

} // namespace

static void initSandboxResources()
{
    Q_INIT_RESOURCE(sandbox);
}

SandboxServer::SandboxServer()
    : m_server(std::make_unique<httplib::Server>())
    , m_runner(std::make_unique<Runner>())
{
    // Default sink. The logger below feeds it through log, one line per answered request, such as
    // "sandbox: GET /health -> 200 2 bytes".
    m_sink = [](const std::string &line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    };
    m_server->set_logger([this](const httplib::Request &req, const httplib::Response &res) {
        log("sandbox: " + req.method + ' ' + req.target + " -> " + std::to_string(res.status) + ' '
            + std::to_string(res.body.size()) + " bytes");
    });
    initSandboxResources();
    // Idle keep-alive connections hold a worker each, and stop() waits for them.
    m_server->set_keep_alive_timeout(1);
    // The shared routes are registered first. Each service is then handed this server and can add
    // its own routes, as TelemetryService's constructor does, all before start runs the listener.
    registerRoutes();
    m_accounts = std::make_unique<AccountService>(*this);
    m_lessons = std::make_unique<LessonService>(*this);
    m_launches = std::make_unique<LaunchService>(*this);
    m_content = std::make_unique<ClassroomContentService>(*this);
    m_media = std::make_unique<ClassroomMediaService>(*this);
    m_homework = std::make_unique<HomeworkService>(*this);
    m_cloudDisk = std::make_unique<CloudDiskService>(*this);
    m_telemetry = std::make_unique<TelemetryService>(*this);
    m_mediaKeys = std::make_unique<MediaService>(*this);
    m_mediaRelay = std::make_unique<SandboxMediaRelay>();
    m_logUploads = std::make_unique<LogUploadService>(*this);
    m_miniClasses = std::make_unique<MiniClassService>(*this);
    m_probe = std::make_unique<ClassroomProbeService>(*this);
    m_roomControl = std::make_unique<RoomControlService>(*this);
}

// Only numeric room ids can match: "abc" returns empty before the live-room check. A lesson with
// that id takes its teacher from LaunchService::teacherIdOf, ahead of the small-class answer.
QString SandboxServer::teacherOfRoom(const QString &roomId) const
{
    bool ok = false;
    const qint64 id = roomId.toLongLong(&ok);
    if (!ok)
        return QString();
    for (const LessonService::Lesson &l : m_lessons->lessons()) {
        if (l.lessonId == id)
            return QString::number(LaunchService::teacherIdOf(id));
    }
    if (MiniClassService::isLiveRoom(roomId))
        return QString::number(MiniClassService::kLiveTeacherId);
    return QString();
}

void SandboxServer::followLessonEnds(SandboxClassroomServer *classroom)
{
    // The classroom is the context object, so the lambda runs in its thread and the connection
    // ends when it is destroyed. A non-numeric lesson id reaches finishLesson as 0.
    QObject::connect(classroom, &SandboxClassroomServer::lessonFinished, classroom,
        [this](const QString &lessonId) { lessons().finishLesson(lessonId.toLongLong()); });
}

SandboxServer::~SandboxServer()
{
    stop();
}

void SandboxServer::setLogSink(std::function<void(const std::string &)> sink)
{
    // Request threads log while the sink is swapped.
    std::lock_guard<std::mutex> lock(g_logMutex);
    m_sink = std::move(sink);
}

void SandboxServer::log(const std::string &line)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (m_sink)
        m_sink(line);
}

// Port 0 lets the system choose, and m_port records the choice. A fixed port that cannot be bound
// leaves m_port at -1. The relay always takes any free port, which writeRunConfiguration reads
// later.
bool SandboxServer::start(int port)
{
    if (port == 0) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
    } else {
        m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (m_port <= 0)
        return false;
    if (!m_mediaRelay->start(0))
        return false;
    m_runner->thread = std::thread([this] { m_server->listen_after_bind(); });
    // Bound already, so clients queue in the backlog; wait only so that stop() finds it running.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void SandboxServer::stop()
{
    // Without a started thread, only the relay is stopped. m_server->stop makes listen_after_bind
    // return so that join ends, and a second call finds nothing to join.
    if (m_runner->thread.joinable()) {
        m_server->stop();
        m_runner->thread.join();
    }
    m_mediaRelay->stop();
}

std::string SandboxServer::host() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}
std::string SandboxServer::baseUrl() const
{
    return "http://" + host();
}

bool SandboxServer::writeRunConfiguration(const QString &dir) const
{
    const QString h = QString::fromStdString(host());
    QSettings s(QDir(dir).filePath(QStringLiteral("Dezed.dll")), QSettings::IniFormat);
    // Removes keys left in the file by an earlier run, so only what follows remains.
    s.clear();
    s.setValue(QStringLiteral("EnvironmentType/type"), 1);
    s.setValue(QStringLiteral("EnvironmentType/isPublic_Test"), 0);
    s.setValue(QStringLiteral("V2.4/formal"), h + QStringLiteral("/v2.4"));
    s.setValue(QStringLiteral("Study/formal"), h);
    s.setValue(QStringLiteral("MiniClass/miniUrl"), QStringLiteral("http://") + h + QStringLiteral("/v1.0.0"));
    s.setValue(QStringLiteral("MiniClass/miniH5"), QStringLiteral("http://") + h + QStringLiteral("/classAssignment"));
    for (const H5Page &page : kPages)
        s.setValue(QStringLiteral("V2.4/") + QLatin1String(page.key), h + QString::fromUtf8(page.tail));
    // Every other service lives here too. The tracking service and the QoS
    // collector are HTTPS on the platform; here they are plain HTTP.
    for (const char *service : { "liveroom", "iplocation", "httpdns", "clock", "logupload", "homework" })
        s.setValue(QStringLiteral("Hosts/") + QLatin1String(service), h);
    // The media engines find the relay here; the sandbox machine may have no
    // camera or microphone, so the test sources are offered.
    s.setValue(QStringLiteral("Media/relay"), QStringLiteral("127.0.0.1:%1").arg(m_mediaRelay->port()));
    s.setValue(QStringLiteral("Media/testDevices"), 1);
    for (const char *service : { "tracking", "qos" })
        s.setValue(QStringLiteral("Hosts/") + QLatin1String(service), QString::fromStdString(baseUrl()));
    // Every test stage is this sandbox too: the environment switch of the
    // maintenance screen puts a stage name in front of the hosts, which would
    // make names that only the name service could answer.
    s.setValue(QStringLiteral("Hosts/stages"), h);
    s.sync();
    return s.status() == QSettings::NoError;
}

// request.params may repeat a key; the map keeps the last value. A multipart part overrides a
// query or form field of the same name.
SandboxSigning::Fields SandboxServer::fields(const httplib::Request &request)
{
    SandboxSigning::Fields out;
    for (const auto &[key, value] : request.params)
        out[key] = value;
    for (const auto &[key, file] : request.files)
        out[key] = file.content;
    return out;
}

bool SandboxServer::checkSign(
    const httplib::Request &request, httplib::Response &response, SandboxSigning::Case expected)
{
    const SandboxSigning::Fields f = fields(request);
    if (SandboxSigning::verify(f, expected))
        return true;
    // Logs the text the sandbox signed beside the sign it received, so a mismatch can be compared
    // by hand.
    log("sandbox: bad sign on " + request.path + ": text '" + SandboxSigning::signText(f) + "' sign '"
        + (f.count("sign") ? f.at("sign") : std::string("<none>")) + "'");
    response.status = 200;
    response.set_content(R"({"result":"fail","message":"签名错误","data":{}})", "application/json;charset=UTF-8");
    return false;
}

bool SandboxServer::admitStudent(
    const httplib::Request &request, httplib::Response &response, SandboxSigning::Fields *fields)
{
    if (!checkSign(request, response))
        return false;
    *fields = SandboxServer::fields(request);
    const auto token = fields->find("token");
    // Every token with no owner gets this same refusal. By this point *fields is already filled,
    // and the status is left unset.
    if (token == fields->end() || m_accounts->ownerOf(token->second).empty()) {
        response.set_content(
            R"({"result":"fail","success":false,"code":1,"message":"token已失效，请重新登录","data":{}})",
            "application/json;charset=UTF-8");
        return false;
    }
    return true;
}

void SandboxServer::registerRoutes()
{
    httplib::Server &http = *m_server;

    http.Get("/health", [](const httplib::Request &, httplib::Response &res) { res.set_content("ok", "text/plain"); });

    // Demo pictures (head pictures of the accounts).
    http.Get(R"(/static/(\w+)\.png)", [](const httplib::Request &req, httplib::Response &res) {
        QFile file(QStringLiteral(":/demo/%1.png").arg(QString::fromStdString(req.matches[1])));
        if (!file.open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        const QByteArray png = file.readAll();
        res.set_content(png.constData(), size_t(png.size()), "image/png");
    });

    // A picture of any size up to 4096 on a side, made on request: large
    // pictures for the clients' decoding without large files in the sandbox.
    http.Get(R"(/static/large/(\d{1,4})x(\d{1,4})\.png)", [](const httplib::Request &req, httplib::Response &res) {
        // The regex admits up to 9999 per side, so this check is what caps a side at 4096. "0x10"
        // matches the regex but is refused here.
        const int width = std::stoi(req.matches[1]);
        const int height = std::stoi(req.matches[2]);
        if (width < 1 || height < 1 || width > 4096 || height > 4096) {
            res.status = 404;
            return;
        }
        // Bands, so the picture is not one colour (no painter: this runs on
        // the server's threads).
        QImage image(width, height, QImage::Format_RGB32);
        // Squares 64 pixels on a side alternate blue and white. Pixel (70, 10) gives 1 + 0 = 1,
        // which is blue; pixel (70, 70) gives 2 % 2 = 0, which is white.
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = ((x / 64 + y / 64) % 2) ? qRgb(47, 128, 237) : qRgb(255, 255, 255);
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        res.set_content(png.constData(), size_t(png.size()), "image/png");
    });

    // The H5 pages behind the service links: plain pages that name themselves.
    http.Get(R"(/h5/(\w+))", [](const httplib::Request &req, httplib::Response &res) {
        // An unknown name keeps its path segment as the title. For "/h5/plan", the tail
        // "/h5/plan?userId=" matches from index 4 with "?" right after, so the page's title is
        // used. The "?" test stops "/h5/mini" from matching the start of "miniHome".
        std::string title = req.matches[1];
        for (const H5Page &page : kPages) {
            const std::string tail = page.tail;
            if (tail.compare(4, title.size(), title) == 0 && tail[4 + title.size()] == '?')
                title = page.title;
        }
        res.set_content("<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title
                + "</title></head><body style=\"font-family:sans-serif\"><h1>" + title
                + "</h1><p>星桥在线 · 本地平台</p></body></html>",
            "text/html;charset=UTF-8");
    });
}
