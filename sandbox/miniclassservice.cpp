/*
 * Serves the small-class platform's HTTP API and pages from the sandbox server: course catalogue,
 * classes and their lesson catalogues, notices, entering, the classroom address, playback lists,
 * recording files and courseware. Every API route first runs admit, which records the
 * Common-Params header per path, checks its keys and sign, and then looks up the X-AUTH-TOKEN with
 * the account service. Answers are built from fixed demo data and the request's Host header. Each
 * route reads its own atomic mode to choose a normal answer or a failure case, so tests can switch
 * modes while the server runs. The recording and H5 page routes skip the header check.
 */
#include "miniclassservice.h"

#include "accountservice.h"
#include "launchservice.h"
#include "sandboxlaunchfiles.h"
#include "sandboxserver.h"
#include "sandboxsigning.h"

#include <kedeployment.h>

#include <httplib.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <chrono>
#include <set>
#include <thread>

namespace {

// Shared by every JSON answer, including the empty bodies of the Empty modes, so those differ from
// good answers only in the body.
const char kJson[] = "application/json;charset=UTF-8";
// Prefix of every signed API route; the recording-file and H5 page routes sit outside it.
const std::string kApi = "/v1.0.0/marketing/app/api/s";

void reply(httplib::Response &res, const QJsonObject &body)
{
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), kJson);
}

// Carries both "result" and the boolean "success" with code 0; data may be any JSON value,
// including null or an array.
QJsonObject ok(const QJsonValue &data)
{
    return QJsonObject { { "result", "success" }, { "code", 0 }, { "message", "SUCCESS" }, { "success", true },
        { "data", data } };
}

// Has no data field; code defaults to 1, and the token check puts 401 here in the body rather than
// in the HTTP status.
QJsonObject refusal(const QString &message, int code = 1)
{
    return QJsonObject { { "result", "fail" }, { "code", code }, { "message", message }, { "success", false } };
}

// Every generated address points back at whatever host and port the client sent; an absent header
// gives an empty string.
std::string host(const httplib::Request &req)
{
    return req.get_header_value("Host");
}

qint64 ms(const QDateTime &t)
{
    return t.toMSecsSinceEpoch();
}

struct Course
{
    int id;
    const char *name;
    const char *price;
};

const Course kCourses[] = {
    { 301, "小学数学思维训练营", "1280.00" },
    { 302, "三年级阅读写作提升班", "980.00" },
    { 303, "四年级英语自然拼读", "1180.00" },
    { 304, "五年级奥数专题突破", "1580.00" },
    { 305, "六年级小升初冲刺", "1980.00" },
    { 306, "趣味科学实验课", "680.00" },
    { 307, "少儿书法入门", "580.00" },
};

// The cover image number cycles through 1 to 3 by id: 301 % 3 + 1 = 2, 302 gives 3, 303 gives 1.
QJsonObject courseObject(const Course &c, const std::string &h)
{
    return QJsonObject { { "courseId", QString::number(c.id) }, { "name", QString::fromUtf8(c.name) },
        { "price", QString::fromUtf8(c.price) }, { "lessonCount", 12 },
        { "bigCoverUrl",
            QStringLiteral("http://%1/demo/courseware/%2.png").arg(QString::fromStdString(h)).arg(c.id % 3 + 1) } };
}

// The lessons of the demo class, in order: finished, recorded on the web,
// under way, a test, homework.
QJsonArray classPlans()
{
    // Times are relative to the request, so the plans keep the same relative state whenever they
    // are asked for; each lasts 60 minutes, e.g. the live plan started 5 minutes ago and ends in
    // 55.
    const QDateTime now = QDateTime::currentDateTime();
    const auto plan = [&](long long id, const char *title, int startMin, int handleStatus, const char *status) {
        return QJsonObject { { "executionPlanId", QString::number(id) }, { "title", QString::fromUtf8(title) },
            { "startTime", ms(now.addSecs(startMin * 60)) }, { "endTime", ms(now.addSecs((startMin + 60) * 60)) },
            { "handleStatus", handleStatus }, { "statusText", QString::fromUtf8(status) },
            { "teacherName", QStringLiteral("王老师") } };
    };
    return QJsonArray {
        plan(MiniClassService::kFinishedPlan, "第1讲 分数的认识", -2 * 24 * 60, 3, "看回放"),
        plan(MiniClassService::kWebRecordedPlan, "第2讲 分数的大小比较", -24 * 60, 3, "看回放"),
        plan(MiniClassService::kLivePlan, "第3讲 分数的加减法", -5, 1, "进入教室"),
        plan(MiniClassService::kTestPlan, "阶段测验", 60, 12, "去考试"),
        plan(MiniClassService::kHomeworkPlan, "第3讲 课后作业", 24 * 60, 20, "做作业"),
    };
}

// The two-argument arg fills both %1 markers with the title and %2 with the body.
QString pageHtml(const QString &title, const QString &body)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body style=\"font-family:sans-serif;background:#f5f8fc\"><h1>%1</h1>%2"
                          "<p>星桥在线 · 本地平台</p></body></html>")
        .arg(title, body);
}

} // namespace

bool MiniClassService::isLiveRoom(const QString &roomId)
{
    // For example, "8807103" matches the live plan; the playback rooms "mr…" never match.
    for (long long plan : { kFinishedPlan, kWebRecordedPlan, kLivePlan, kTestPlan, kHomeworkPlan })
        if (roomId == liveRoomOf(QString::number(plan)))
            return true;
    return false;
}

MiniClassService::MiniClassService(SandboxServer &server)
    : m_server(server)
{
    registerRoutes();
}

// Both are atomics read on each /agora/domain request, so a change applies from the next request
// on.
void MiniClassService::setClassroomPorts(int tcp, int udp)
{
    m_tcpPort = tcp;
    m_udpPort = udp;
}

std::string MiniClassService::lastParams(const std::string &path) const
{
    // Handlers run on the server's worker threads, so both maps are touched only under m_mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_lastParams.find(path);
    // A path never requested yields an empty string; keys are req.path, without the query.
    return it == m_lastParams.end() ? std::string() : it->second;
}

int MiniClassService::requestCount(const std::string &path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_counts.find(path);
    // Counts include refused requests, because admit counts before it checks anything.
    return it == m_counts.end() ? 0 : it->second;
}

std::string MiniClassService::voiceBytes(const std::string &liveroomId, int number)
{
    // The NUL is appended separately because a "\0" inside the literal would end the C string it
    // is built from. The result is 5 header bytes plus 4000 generated ones, 4005 in all, fixed by
    // room id length and part number.
    std::string bytes = "ID3\x03";
    bytes += std::string(1, '\0');
    for (int i = 0; i < 4000; ++i)
        bytes += char((liveroomId.size() * 17 + number * 31 + i * 7) & 0xff);
    return bytes;
}

std::string MiniClassService::trailBytes(const std::string &liveroomId, int number)
{
    std::string text;
    // Twenty newline-ended JSON lines with seq 0 to 19.
    for (int i = 0; i < 20; ++i)
        text += R"({"domain":"draw","command":"trail","content":{"room":")" + liveroomId + R"(","part":)"
            + std::to_string(number) + R"(,"seq":)" + std::to_string(i) + "}}\n";
    return text;
}

// The handlers capture this, so the service must outlive the server's serving of these routes.
void MiniClassService::registerRoutes()
{
    httplib::Server &http = m_server.http();
    using Req = const httplib::Request &;
    using Res = httplib::Response &;

    // The platform's check: the Common-Params header holds exactly the
    // expected keys and a sign over them; the token is one it issued.
    const auto admit = [this](Req req, Res res, bool playback) {
        const std::string header = req.get_header_value("Common-Params");
        {
            // Recorded before any check, so a refused request's header is visible too.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lastParams[req.path] = header;
            ++m_counts[req.path];
        }
        SandboxSigning::Fields fields;
        std::set<std::string> keys;
        for (const QString &pair : QString::fromStdString(header).split('&')) {
            // Pairs without '=' or with an empty key are dropped; a repeated key keeps its last
            // value and counts once in keys.
            const int eq = pair.indexOf('=');
            if (eq <= 0)
                continue;
            fields[pair.left(eq).toStdString()] = pair.mid(eq + 1).toStdString();
            keys.insert(pair.left(eq).toStdString());
        }
        // Playback requires both version keys with a trailing blank, e.g. "apiVersion " instead of
        // "apiVersion"; any missing or extra key fails.
        const std::string blank = playback ? " " : "";
        const std::set<std::string> expected { "apiVersion" + blank, "appVersion" + blank, "sign", "timestamp" };
        // A wrong key set and a failed sign both log and get the same refusal.
        if (keys != expected || !SandboxSigning::verify(fields)) {
            m_server.log("sandbox: bad Common-Params on " + req.path + ": '" + header + "'");
            reply(res, refusal(QStringLiteral("签名错误")));
            return false;
        }
        // An empty owner means the account service does not know the token; this is checked only
        // after the sign passes.
        if (m_server.accounts().ownerOf(req.get_header_value("X-AUTH-TOKEN")).empty()) {
            reply(res, refusal(QStringLiteral("token已失效，请重新登录"), 401));
            return false;
        }
        return true;
    };
    // Blocks the handler thread for m_slowMs (3000 by default), read when called.
    const auto slow = [this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_slowMs.load()));
    };

    http.Get(kApi + "/course/list", [admit](Req req, Res res) {
        if (!admit(req, res, false))
            return;
        // A page below 1 is taken as 1, and a pageSize of 0, negative or missing means all on one
        // page. Example: page 2, pageSize 3 covers indices 3 to 5, courses 304 to 306; a page past
        // the end gives an empty list while total stays 7.
        const int page = std::max(1, std::atoi(req.get_param_value("page").c_str()));
        int pageSize = std::atoi(req.get_param_value("pageSize").c_str());
        const int total = int(std::size(kCourses));
        if (pageSize <= 0)
            pageSize = total;
        QJsonArray list;
        for (int i = (page - 1) * pageSize; i < std::min(total, page * pageSize); ++i)
            list.append(courseObject(kCourses[i], host(req)));
        reply(res, ok(QJsonObject { { "total", total }, { "list", list } }));
    });

    http.Get(kApi + "/course/info", [admit](Req req, Res res) {
        if (!admit(req, res, false))
            return;
        // A non-numeric courseId parses as 0 and matches no course.
        const int id = std::atoi(req.get_param_value("courseId").c_str());
        for (const Course &c : kCourses)
            if (c.id == id) {
                QJsonObject info = courseObject(c, host(req));
                info.insert("description", QStringLiteral("小班教学，每班不超过6人，名师直播授课，课后回放随时看。"));
                reply(res, ok(info));
                return;
            }
        reply(res, refusal(QStringLiteral("课程不存在")));
    });

    http.Get(kApi + "/myclass", [admit](Req req, Res res) {
        if (!admit(req, res, false))
            return;
        const QJsonArray list {
            QJsonObject { { "classId", "501" }, { "className", "数学思维A班" }, { "courseName", "小学数学思维训练营" },
                { "teacherName", "王老师" }, { "lessonCount", 5 }, { "finishedCount", 2 } },
            QJsonObject { { "classId", QString::number(kEmptyClass) }, { "className", "书法入门B班" },
                { "courseName", "少儿书法入门" }, { "teacherName", "李老师" }, { "lessonCount", 0 },
                { "finishedCount", 0 } },
        };
        reply(res, ok(QJsonObject { { "total", list.size() }, { "list", list } }));
    });

    http.Get(kApi + "/catalogs", [admit](Req req, Res res) {
        if (!admit(req, res, false))
            return;
        const std::string classId = req.get_param_value("classId");
        const int type = std::atoi(req.get_param_value("type").c_str());
        // The empty class gets a success with an empty list, whereas an unknown id is refused.
        if (classId == std::to_string(kEmptyClass)) {
            reply(res,
                ok(QJsonObject { { "classId", QString::number(kEmptyClass) }, { "className", "书法入门B班" },
                    { "list", QJsonArray() } }));
            return;
        }
        if (classId != "501") {
            reply(res, refusal(QStringLiteral("班级不存在")));
            return;
        }
        QJsonArray list;
        // type 1 keeps only plans with handleStatus 20, the homework plan; any other type keeps
        // the other four.
        for (const QJsonValue &p : classPlans())
            if ((type == 1) == (p.toObject().value("handleStatus").toInt() == 20))
                list.append(p);
        reply(res, ok(QJsonObject { { "classId", "501" }, { "className", "数学思维A班" }, { "list", list } }));
    });

    http.Get(kApi + "/notice/class", [this, admit](Req req, Res res) {
        if (!admit(req, res, false))
            return;
        switch (m_noticeMode.load()) {
        case NoticeMode::None:
            // None answers success with data set to null rather than left out.
            reply(res, ok(QJsonValue::Null));
            return;
        case NoticeMode::NotJson:
            res.set_content("<html>502 Bad Gateway</html>", "text/html");
            return;
        case NoticeMode::Lesson:
            break;
        }
        // type 1 names the homework plan and any other value the live plan, each with the
        // handleStatus that plan has in classPlans.
        const bool homework = req.get_param_value("type") == "1";
        const long long plan = homework ? kHomeworkPlan : kLivePlan;
        reply(res,
            ok(QJsonObject { { "executionPlanId", QString::number(plan) }, { "handleStatus", homework ? 20 : 1 },
                { "className", "数学思维A班" }, { "title", homework ? "第3讲 课后作业" : "第3讲 分数的加减法" } }));
    });

    http.Get(kApi + "/catalog/go", [this, admit](Req req, Res res) {
        if (!admit(req, res, false))
            return;
        if (m_enterMode.load() == EnterMode::Refuse) {
            reply(res, refusal(QStringLiteral("课程尚未开始")));
            return;
        }
        const QString path = QStringLiteral("http://%1/mini/webroom?executionPlanId=%2&handleStatus=%3")
                                 .arg(QString::fromStdString(host(req)),
                                     QString::fromStdString(req.get_param_value("executionPlanId")),
                                     QString::fromStdString(req.get_param_value("handleStatus")));
        // Here data is an array holding one object, unlike the other routes' objects.
        QJsonObject answer = ok(QJsonArray { QJsonObject { { "path", path } } });
        answer.insert("result", "Success"); // the web platform's spelling
        reply(res, answer);
    });

    http.Get(kApi + "/enter/room", [this, admit](Req req, Res res) {
        if (!admit(req, res, false))
            return;
        const std::string plan = req.get_param_value("executionPlanId");
        const QString webPath = QStringLiteral("http://%1/mini/webroom?executionPlanId=%2")
                                    .arg(QString::fromStdString(host(req)), QString::fromStdString(plan));
        // liveroomId follows liveRoomOf, so plan 7103 enters room "8807103"; path stays empty
        // except in Web mode.
        QJsonObject dto { { "liveroomId", liveRoomOf(QString::fromStdString(plan)) }, { "roomName", "数学思维A班" },
            { "teacherName", "王老师" }, { "teacherId", QString::number(kLiveTeacherId) }, { "path", "" } };
        switch (m_enterMode.load()) {
        case EnterMode::Refuse:
            reply(res, refusal(QStringLiteral("课程尚未开始")));
            return;
        case EnterMode::Empty:
            res.set_content("", kJson);
            return;
        case EnterMode::NotJson:
            res.set_content("<html>upstream error</html>", "text/html");
            return;
        case EnterMode::NoDto:
            // Keeps platform 2 but leaves out liveRoomDto.
            reply(res, ok(QJsonObject { { "platform", 2 } }));
            return;
        case EnterMode::UnknownPlatform:
            reply(res, ok(QJsonObject { { "platform", 7 }, { "liveRoomDto", dto } }));
            return;
        case EnterMode::Web:
            dto.insert("path", webPath);
            reply(res, ok(QJsonObject { { "platform", 1 }, { "liveRoomDto", dto } }));
            return;
        case EnterMode::Own:
            break;
        }
        // Own mode: platform 2 with the dto and an empty path.
        reply(res, ok(QJsonObject { { "platform", 2 }, { "liveRoomDto", dto } }));
    });

    http.Get(kApi + "/agora/domain", [this, admit](Req req, Res res) {
        if (!admit(req, res, false))
            return;
        // httpPort is fixed at 5123, while tcp and udp follow setClassroomPorts (5122 and 5120 by
        // default).
        QJsonObject data { { "tcpPort", m_tcpPort.load() }, { "udpPort", m_udpPort.load() }, { "httpPort", 5123 } };
        switch (m_domainMode.load()) {
        case DomainMode::Literal:
            data.insert("domainType", 0);
            data.insert("domain", LaunchService::kClassroomAddress);
            break;
        case DomainMode::Domain:
            data.insert("domainType", 1);
            data.insert("domain", LaunchService::kClassroomDomain);
            break;
        case DomainMode::Fallback:
            data.insert("domainType", 2);
            data.insert("domain", "");
            break;
        case DomainMode::EmptyAddress:
            data.insert("domainType", 0);
            data.insert("domain", "");
            break;
        case DomainMode::BadPort:
            data.insert("domainType", 0);
            data.insert("domain", LaunchService::kClassroomAddress);
            // BadPort removes tcpPort entirely and keeps the literal address.
            data.remove("tcpPort");
            break;
        case DomainMode::NoData:
            reply(res, refusal(QStringLiteral("no server")));
            return;
        case DomainMode::Empty:
            res.set_content("", kJson);
            return;
        }
        reply(res, ok(data));
    });

    http.Get(kApi + "/playback", [this, admit](Req req, Res res) {
        if (!admit(req, res, true))
            return;
        const QString h = QString::fromStdString(host(req));
        // "mr" plus the plan id fits the recording route's room pattern.
        const QString room = QStringLiteral("mr") + QString::fromStdString(req.get_param_value("executionPlanId"));
        const auto entry = [&](int n) {
            // Entry n's files are /mini/record/<room>/<n>.txt and .mp3 on the requesting host,
            // served by the route below.
            const QString base = QStringLiteral("http://%1/mini/record/%2/%3").arg(h, room).arg(n);
            return QJsonObject { { "liveroomId", room }, { "number", n }, { "trailUrl", base + ".txt" },
                { "voiceUrl", base + ".mp3" } };
        };
        switch (m_playbackMode.load()) {
        case PlaybackMode::Empty:
            res.set_content("", kJson);
            return;
        case PlaybackMode::Web:
            reply(res,
                ok(QJsonObject { { "platform", 1 },
                    { "list",
                        QJsonArray { QJsonObject { { "fileName", "第2讲 上半场" },
                                         { "path", QStringLiteral("http://%1/mini/recording?part=1").arg(h) } },
                            QJsonObject { { "fileName", "第2讲 下半场" },
                                { "path", QStringLiteral("http://%1/mini/recording?part=2").arg(h) } } } } }));
            return;
        case PlaybackMode::BrokenEntry: {
            QJsonObject broken = entry(2);
            // Only liveroomId changes; the entry's addresses still name the mr room, so the listed
            // id and the files disagree.
            broken.insert("liveroomId", "../../etc");
            reply(res, ok(QJsonObject { { "platform", 2 }, { "list", QJsonArray { entry(1), broken } } }));
            return;
        }
        // Ok, TruncatedVoice and TrailError list two normal entries; the latter two act only when
        // the files are fetched.
        default:
            break;
        }
        reply(res, ok(QJsonObject { { "platform", 2 }, { "list", QJsonArray { entry(1), entry(2) } } }));
    });

    // No admit here: any request whose path matches gets the file, and the room may hold only
    // letters, digits, '_' and '-'.
    http.Get(R"(/mini/record/([A-Za-z0-9_-]+)/(\d+)\.(mp3|txt))", [this](Req req, Res res) {
        const std::string room = req.matches[1];
        const int number = std::atoi(std::string(req.matches[2]).c_str());
        const bool voice = req.matches[3] == "mp3";
        // Read once, so one response uses a single mode even if a test switches it meanwhile.
        const PlaybackMode mode = m_playbackMode.load();
        if (!voice && mode == PlaybackMode::TrailError) {
            res.status = 500;
            res.set_content("internal error", "text/plain");
            return;
        }
        const std::string bytes = voice ? voiceBytes(room, number) : trailBytes(room, number);
        if (voice && mode == PlaybackMode::TruncatedVoice) {
            // Declares the full length but sends only the first half: for 4005 bytes the first
            // call writes 2002, the next has offset 2002 and returns false, so the response ends
            // short. The lambda holds its own copy of the bytes for later calls.
            res.set_content_provider(
                bytes.size(), "audio/mpeg", [bytes](size_t offset, size_t, httplib::DataSink &sink) {
                    if (offset >= bytes.size() / 2)
                        return false;
                    sink.write(bytes.data(), bytes.size() / 2);
                    return true;
                });
            return;
        }
        res.set_content(bytes, voice ? "audio/mpeg" : "text/plain;charset=UTF-8");
    });

    http.Get(kApi + "/catalog/preview/courseware", [this, admit, slow](Req req, Res res) {
        if (!admit(req, res, false))
            return;
        // Slow answers normally after the delay; the other failure modes return before the
        // catalogue is built.
        switch (m_coursewareMode.load()) {
        case CoursewareMode::Empty:
            res.set_content("", kJson);
            return;
        case CoursewareMode::NotJson:
            res.set_content("<html>gateway timeout</html>", "text/html");
            return;
        case CoursewareMode::Refuse:
            reply(res, refusal(QStringLiteral("课件不存在")));
            return;
        case CoursewareMode::Slow:
            slow();
            break;
        case CoursewareMode::Ok:
            break;
        }
        // Only httpHost is set, so the catalogue's addresses point at the requesting host.
        SandboxLaunchFiles::Lesson lesson;
        lesson.httpHost = QString::fromStdString(host(req));
        res.set_content(SandboxLaunchFiles::catalogueText(lesson).toStdString(), kJson);
    });

    // The H5 pages: homework and tests, the web classroom, web recordings.
    http.Get("/classAssignment", [](Req req, Res res) {
        // handleStatus 20 titles the page as homework; any other value, or none, as a test.
        const std::string status = req.get_param_value("handleStatus");
        const QString title = status == "20" ? QStringLiteral("课后作业") : QStringLiteral("阶段测验");
        res.set_content(
            pageHtml(title,
                QStringLiteral("<p>课次 %1</p>").arg(QString::fromStdString(req.get_param_value("executionPlanId"))))
                .toStdString(),
            "text/html;charset=UTF-8");
    });
    http.Get("/mini/webroom", [](Req req, Res res) {
        res.set_content(pageHtml(QStringLiteral("小班课网页教室"),
                            QStringLiteral("<p>课次 %1 · 老师正在上课</p>")
                                .arg(QString::fromStdString(req.get_param_value("executionPlanId"))))
                            .toStdString(),
            "text/html;charset=UTF-8");
    });
    // part is echoed as given; the playback Web mode links part=1 and part=2 here.
    http.Get("/mini/recording", [](Req req, Res res) {
        res.set_content(pageHtml(QStringLiteral("课程回放"),
                            QStringLiteral("<p>第 %1 段</p>").arg(QString::fromStdString(req.get_param_value("part"))))
                            .toStdString(),
            "text/html;charset=UTF-8");
    });
}
