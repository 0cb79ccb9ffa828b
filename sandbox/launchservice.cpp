/*
 * Registers the HTTP routes a client calls before and after a lesson. The answers come from the
 * lessons and accounts reached through the SandboxServer. Most routes first bump a counter and
 * admit the request by sign and token. The atomic mode fields, which tests may set at any time,
 * then either choose a broken answer or let the lesson data decide. Recording ids tie the routes
 * together: recordings() numbers pieces after their lesson, and trailText() and voiceBytes() work
 * back from those ids. Evaluations saved here change what the comment check answers; counts and
 * evaluations share m_mutex.
 */
#include "launchservice.h"

#include "accountservice.h"
#include "lessonservice.h"
#include "sandboxdes.h"
#include "sandboxrecording.h"
#include "sandboxserver.h"

#include <kedeployment.h>

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

const char kJson[] = "application/json;charset=UTF-8";
// The date-time form used for startTime and endTime in answers.
const char kTime[] = "yyyy-MM-dd HH:mm:ss";

void reply(httplib::Response &res, const QJsonObject &body)
{
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), kJson);
}

// The failure envelope shared by the enter and comment refusals: code 1, success false and an
// empty data object, with only the message varying.
QJsonObject refusal(const QString &message)
{
    return QJsonObject { { "result", "fail" }, { "success", false }, { "code", 1 }, { "message", message },
        { "data", QJsonObject() } };
}

// An absent key yields an empty string. That string then fails lesson lookup and token checks, or
// becomes 0 through atoll.
std::string field(const SandboxSigning::Fields &f, const char *key)
{
    const auto it = f.find(key);
    return it == f.end() ? std::string() : it->second;
}

// The lesson document the classroom programs read from the launch file.
QJsonObject lessonDocument(const LessonService::Lesson &l, int startFlag)
{
    // end = start + minutes * 60. For example, a 19:00 start with 60 minutes gives 20:00 and
    // title_short "<lessonId> <subject> 19:00-20:00".
    const QDateTime end = l.start.addSecs(l.minutes * 60);
    const QString range = l.start.toString("HH:mm") + "-" + end.toString("HH:mm");
    // The student is fixed demo data. The teacher id comes from teacherIdOf; for example, lesson
    // 7020 gives 900000020.
    return QJsonObject { { "lessonId", l.lessonId }, { "startTime", l.start.toString(kTime) },
        { "endTime", end.toString(kTime) }, { "lessonSecondCount", l.minutes * 60 }, { "title", l.subjectName },
        { "title_short", QString::number(l.lessonId) + " " + l.subjectName + " " + range },
        { "qqSign", "sandbox-sign" }, { "socketFlag", 1 }, { "isMiniClass", 0 }, { "startFlag", startFlag },
        { "student",
            QJsonArray { QJsonObject { { "id", 10086 }, { "type", "A" }, { "realName", "林小雨" },
                { "mobileNo", AccountService::kDemoMobile }, { "headPicture", "" }, { "functionSwitch", "" } } } },
        { "teacher",
            QJsonObject { { "teacherId", LaunchService::teacherIdOf(l.lessonId) }, { "realName", l.teacherName },
                { "mobileNo", "13900000001" }, { "headPicture", "" },
                { "functionSwitch", QJsonObject { { "agora", "1" }, { "tencent", "0" } } } } } };
}

// A recording's pieces: trail and audio per piece, audio on the first and the last.
QJsonArray recordings(const LessonService::Lesson &l)
{
    QJsonArray out;
    // Piece i of lesson L gets id L*10+i and number L*100+i; for example, lesson 42, piece 1 gives
    // id 421 and number "4201". Only piece 2 is marked without voice.
    for (int i = 1; i <= SandboxRecording::kPieces; ++i)
        out.append(QJsonObject { { "id", l.lessonId * 10 + i }, { "number", QString::number(l.lessonId * 100 + i) },
            { "hasVoice", i == 2 ? 0 : 1 } });
    return out;
}

// Only Ok sends the given bytes. Error answers 500, and Empty sends no content with the same type.
void sendBytes(httplib::Response &res, const std::string &bytes, const char *type, LaunchService::DownloadMode mode)
{
    switch (mode) {
    case LaunchService::DownloadMode::Ok:
        res.set_content(bytes, type);
        return;
    case LaunchService::DownloadMode::Empty:
        res.set_content("", type);
        return;
    case LaunchService::DownloadMode::Error:
        res.status = 500;
        res.set_content("internal error", "text/plain");
        return;
    case LaunchService::DownloadMode::Truncated:
        // Announces the whole length, sends half, then drops the connection.
        res.set_content_provider(bytes.size(), type, [bytes](size_t offset, size_t, httplib::DataSink &sink) {
            // The first call, at offset 0, writes the first half. The next call's offset equals
            // that half, so it returns false and the transfer stops. For example, 1001 announced
            // bytes stop after 500; fewer than 2 bytes send nothing.
            if (offset >= bytes.size() / 2)
                return false;
            sink.write(bytes.data(), bytes.size() / 2);
            return true;
        });
        return;
    }
}

} // namespace

LaunchService::LaunchService(SandboxServer &server)
    : m_server(server)
{
    registerRoutes();
}

// A token is known when the account service names an owner for it.
bool LaunchService::tokenKnown(const std::string &token)
{
    return !m_server.accounts().ownerOf(token).empty();
}

// The keys are short route names such as "enterClass", not paths, and requestCount must be asked
// with the same keys.
void LaunchService::count(const std::string &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_counts[path];
}

int LaunchService::requestCount(const std::string &path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_counts.find(path);
    return it == m_counts.end() ? 0 : it->second;
}

std::map<std::string, std::string> LaunchService::evaluations() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_evaluations;
}

std::vector<LessonService::Lesson> LaunchService::recordedRooms(const QString &roomId) const
{
    std::vector<LessonService::Lesson> out;
    // Only one-to-one lessons with a record and status 1 qualify; an empty roomId matches every
    // room.
    for (const LessonService::Lesson &l : m_server.lessons().lessons())
        if (l.hasRecord == 1 && l.lessonStatus == 1 && (roomId.isEmpty() || l.roomId == roomId))
            out.push_back(l);
    // A small class's room ("mini-7020") is recorded once its lesson is over;
    // its pieces are numbered after the room's number.
    const QDateTime now = QDateTime::currentDateTime();
    for (const LessonService::GroupLesson &g : m_server.lessons().groupLessons()) {
        // A group lesson qualifies once start + minutes has been reached, including the exact end
        // time.
        if (g.start.addSecs(g.minutes * 60) > now || (!roomId.isEmpty() && g.roomId != roomId))
            continue;
        LessonService::Lesson l;
        // The id is the text after the last '-': "mini-7020" gives 7020, and a non-numeric tail
        // gives 0. The other lesson fields keep their defaults.
        l.lessonId = g.roomId.section(QLatin1Char('-'), -1).toLongLong();
        l.roomId = g.roomId;
        l.start = g.start;
        l.hasRecord = 1;
        l.lessonStatus = 1;
        out.push_back(l);
    }
    return out;
}

std::string LaunchService::trailText(long long trailId) const
{
    // A recording's pieces are numbered after its lesson (recordings()).
    const long long lessonId = trailId / 10;
    // This start is used when no recorded lesson has the id; otherwise the last matching lesson's
    // start replaces it. Integer division drops the piece digit, so trail id 421 gives lesson 42.
    QDateTime start = QDateTime::fromMSecsSinceEpoch(1765530000000);
    for (const LessonService::Lesson &l : recordedRooms(QString()))
        if (l.lessonId == lessonId)
            start = l.start;
    // There is one entry per piece, in piece order: the piece number when voiced, an empty string
    // otherwise. Positions therefore stay aligned with the pieces.
    QStringList voiced;
    LessonService::Lesson lesson;
    // recordings() reads only lessonId, so a bare lesson is enough here.
    lesson.lessonId = lessonId;
    for (const QJsonValue &piece : recordings(lesson))
        voiced << (piece.toObject().value("hasVoice").toInt() == 1 ? piece.toObject().value("number").toString()
                                                                   : QString());
    const QString pictures = QStringLiteral("http://%1/demo/courseware/").arg(QString::fromStdString(m_server.host()));
    // Frames are timed from 45 000 ms after the lesson's start.
    return SandboxRecording::trail(start.toMSecsSinceEpoch() + 45000, pictures, voiced).toStdString();
}

std::string LaunchService::voiceBytes(long long videoId)
{
    // Passes the id's last three digits; for example, video id 421 gives 421 and 70203 gives 203.
    return SandboxRecording::voice(SandboxRecording::kPieceSeconds, int(videoId % 1000)).toStdString();
}

void LaunchService::registerRoutes()
{
    httplib::Server &http = m_server.http();
    using Req = const httplib::Request &;
    using Res = httplib::Response &;

    // Matches against the decimal text of lessonId, so "007" does not find lesson 7. A hit copies
    // the lesson out.
    const auto findLesson = [this](const std::string &id, LessonService::Lesson *out) {
        for (const LessonService::Lesson &l : m_server.lessons().lessons())
            if (std::to_string(l.lessonId) == id) {
                *out = l;
                return true;
            }
        return false;
    };
    // Reads m_slowMs on each call, so setSlowMs applies to the next slow answer.
    const auto slow = [this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_slowMs.load()));
    };

    http.Post("/v2.4/lesson/enterClass", [this, findLesson, slow](Req req, Res res) {
        // Counted before admission, so refused requests are counted too.
        count("enterClass");
        SandboxSigning::Fields f;
        // On failure admitStudent has already written the refusal into res; f is used only after
        // success.
        if (!m_server.admitStudent(req, res, &f))
            return;
        // The broken modes answer before any lesson lookup. Slow waits first and then continues
        // like Normal.
        switch (m_enterMode.load()) {
        case EnterMode::Refuse:
            reply(res, refusal("该课程暂时无法进入"));
            return;
        case EnterMode::NotOpen:
            reply(res, refusal("云教室尚未开放"));
            return;
        case EnterMode::Empty:
            res.set_content("", kJson);
            return;
        case EnterMode::ServerError:
            res.status = 502;
            res.set_content("bad gateway", "text/plain");
            return;
        case EnterMode::Slow:
            slow();
            break;
        case EnterMode::Normal:
            break;
        }
        LessonService::Lesson l;
        if (!findLesson(field(f, "lessonId"), &l)) {
            reply(res, refusal("课程不存在"));
            return;
        }
        const QDateTime now = QDateTime::currentDateTime();
        // Status 0 is a lesson still to come or under way. Status 2 is refused as leave taken, and
        // any other status as ended.
        if (l.lessonStatus != 0) {
            reply(res, refusal(l.lessonStatus == 2 ? "该课程已请假" : "课程已结束"));
            return;
        }
        // The half-hour opening rule applies only in Normal mode, so Slow admits any upcoming
        // lesson. For a 19:00 start, at 18:29 secsTo is 1860 and the request is refused; at 18:30
        // it is exactly 1800 and admitted.
        if (now.secsTo(l.start) > 30 * 60 && m_enterMode.load() == EnterMode::Normal) {
            reply(res, refusal("云教室尚未开放"));
            return;
        }
        // startFlag turns 1 from the start time on. A status-0 lesson is not checked against its
        // end here.
        const int startFlag = now >= l.start ? 1 : 0;
        reply(res,
            QJsonObject { { "result", "success" }, { "message", "SUCCESS" }, { "success", true }, { "code", 0 },
                { "data", lessonDocument(l, startFlag) } });
    });

    // The live classroom entered from the schedule asks for its room on the
    // live-room service, with the small-class token: the lesson and the
    // classroom server in one answer.
    http.Post("/v1.0.0/openapi/room/enter", [this](Req req, Res res) {
        count("roomEnter");
        const auto refuse = [&res](int code, const QString &message) {
            reply(res, QJsonObject { { "code", code }, { "message", message }, { "data", QJsonObject() } });
        };
        // A wrong header gets HTTP 401. The refusals below keep HTTP 200 and carry their code in
        // the body.
        if (req.get_header_value("corvana-ruz-token") != LessonService::kGroupToken) {
            res.status = 401;
            res.set_content(R"({"code":401,"message":"token invalid"})", kJson);
            return;
        }
        // A body that is not JSON, or that has no roomId, gives an empty roomId, which is refused
        // with 404.
        const QString roomId
            = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object().value("roomId").toString();
        const QVector<LessonService::Lesson> lessons = m_server.lessons().lessons();
        const auto it = std::find_if(
            lessons.begin(), lessons.end(), [&roomId](const LessonService::Lesson &l) { return l.roomId == roomId; });
        if (roomId.isEmpty() || it == lessons.end()) {
            refuse(404, QStringLiteral("教室不存在"));
            return;
        }
        const LessonService::Lesson &l = *it;
        const QDateTime now = QDateTime::currentDateTime();
        // Status 2 and status 3 are both answered as leave.
        if (l.lessonStatus == 2 || l.lessonStatus == 3) {
            refuse(2, QStringLiteral("该课程已请假"));
            return;
        }
        // As the pages do: a lesson stays enterable for half an hour after its end.
        if (l.lessonStatus != 0 || now > l.start.addSecs(l.minutes * 60 + 1800)) {
            // For example, a 19:00 start lasting 60 minutes stays enterable until 20:30. Any other
            // non-zero status is ended at once.
            refuse(3, QStringLiteral("课程已结束"));
            return;
        }
        if (now.secsTo(l.start) > 30 * 60) {
            refuse(4, QStringLiteral("云教室尚未开放"));
            return;
        }
        // startFlag is worked out as for enterClass. Each successful enter issues a fresh account
        // token, so repeated enters return different tokens.
        QJsonObject data = lessonDocument(l, now >= l.start ? 1 : 0);
        // The classroom's own service requests go with the account's token,
        // issued here for the room's session.
        data.insert("server",
            QJsonObject { { "address", kClassroomAddress }, { "tcpPort", m_tcpPort.load() },
                { "udpPort", m_udpPort.load() },
                { "token", QString::fromStdString(m_server.accounts().issueToken()) } });
        reply(res, QJsonObject { { "code", 0 }, { "message", "success" }, { "data", data } });
    });

    http.Post("/v2.4/server/getCloudServerIp", [this, slow](Req req, Res res) {
        count("getCloudServerIp");
        SandboxSigning::Fields f;
        if (!m_server.admitStudent(req, res, &f))
            return;
        // The ports are read per request, so setClassroomPorts affects the next answer.
        QJsonObject data { { "port", m_tcpPort.load() }, { "udpPort", m_udpPort.load() } };
        // type 1 names a domain to resolve through /d, type 2 a literal address and type 3 an
        // empty ip. NotAnAddress keeps type 2 with text that is no address.
        switch (m_serverMode.load()) {
        case ServerMode::Domain:
            data.insert("type", 1);
            data.insert("ip", kClassroomDomain);
            break;
        case ServerMode::Literal:
            data.insert("type", 2);
            data.insert("ip", kClassroomAddress);
            break;
        case ServerMode::Fallback:
            data.insert("type", 3);
            data.insert("ip", "");
            break;
        case ServerMode::NotAnAddress:
            data.insert("type", 2);
            data.insert("ip", "not-an-address");
            break;
        case ServerMode::NoData:
            reply(res, QJsonObject { { "result", "fail" }, { "message", "no server" } });
            return;
        case ServerMode::Empty:
            res.set_content("", kJson);
            return;
        // After the delay, Slow answers exactly like Literal.
        case ServerMode::Slow:
            slow();
            data.insert("type", 2);
            data.insert("ip", kClassroomAddress);
            break;
        }
        reply(res, QJsonObject { { "result", "success" }, { "message", "SUCCESS" }, { "data", data } });
    });

    // The HTTP DNS resolver: dn is the DES-encrypted domain in hexadecimal;
    // the answer "ip;ip,ttl" goes back the same way.
    http.Get("/d", [this](Req req, Res res) {
        count("d");
        // The same key decrypts the query and encrypts the answer.
        const std::string key = KeDeployment::kHttpDnsKey;
        if (req.get_param_value("id") != KeDeployment::kHttpDnsAccountId) {
            res.status = 403;
            res.set_content("unknown account", "text/plain");
            return;
        }
        // Decryption runs before the mode check, and Garbage answers its non-hex text whatever dn
        // held.
        const std::string domain = SandboxDes::decrypt(key, SandboxDes::fromHex(req.get_param_value("dn")));
        if (m_dnsMode.load() == DnsMode::Garbage) {
            res.set_content("this is not hexadecimal at all", "text/plain");
            return;
        }
        std::string answer;
        if (domain == kClassroomDomain && m_dnsMode.load() == DnsMode::Normal)
            answer = std::string(kClassroomAddress) + ";" + kClassroomAddress + ",60";
        res.set_content(SandboxDes::toHex(SandboxDes::encrypt(key, answer)), "text/plain");
    });

    http.Post("/v2.4/lesson/getStuTrailVideoList", [this, findLesson](Req req, Res res) {
        count("getStuTrailVideoList");
        SandboxSigning::Fields f;
        if (!m_server.admitStudent(req, res, &f))
            return;
        LessonService::Lesson l;
        // An unknown lesson gets a success with an empty list and no startTime, not a refusal.
        if (!findLesson(field(f, "lessonId"), &l)) {
            reply(res, QJsonObject { { "result", "success" }, { "message", "" }, { "data", QJsonArray() } });
            return;
        }
        // A lesson without a record still gets its startTime, with an empty list.
        reply(res,
            QJsonObject { { "result", "success" }, { "message", "" }, { "startTime", l.start.toString(kTime) },
                { "data", l.hasRecord == 1 ? recordings(l) : QJsonArray() } });
    });

    http.Get("/v2.4/lesson/getStuTrail", [this](Req req, Res res) {
        count("getStuTrail");
        if (!m_server.checkSign(req, res))
            return;
        const auto f = SandboxServer::fields(req);
        // The token must be known and must also equal the X-AUTH-TOKEN header; getStuVideo below
        // checks only the first.
        if (!tokenKnown(field(f, "token")) || req.get_header_value("X-AUTH-TOKEN") != field(f, "token")) {
            res.status = 401;
            res.set_content("unauthorized", "text/plain");
            return;
        }
        // A non-numeric trailId becomes 0, which gives lesson 0 and the fallback start time.
        sendBytes(res, trailText(std::atoll(field(f, "trailId").c_str())), "text/plain;charset=UTF-8", m_trailMode);
    });

    http.Get("/v2.4/lesson/getStuVideo", [this](Req req, Res res) {
        count("getStuVideo");
        if (!m_server.checkSign(req, res))
            return;
        const auto f = SandboxServer::fields(req);
        if (!tokenKnown(field(f, "token"))) {
            res.status = 401;
            res.set_content("unauthorized", "text/plain");
            return;
        }
        // The voice mode is set apart from the trail mode, so either download can be broken alone.
        sendBytes(res, voiceBytes(std::atoll(field(f, "videoId").c_str())), "audio/mpeg", m_voiceMode);
    });

    // The live-room service's playback list of a room: the pieces of its
    // recording, each with the addresses of its trail and its voice.
    http.Get("/v1.0.0/openapi/playback", [this](Req req, Res res) {
        count("playback");
        // The pattern is static, so it is compiled once. It accepts tokens of the form "sts-<word
        // characters>-sandbox".
        static const QRegularExpression stsToken(QStringLiteral("^sts-\\w+-sandbox$"));
        if (!stsToken.match(QString::fromStdString(req.get_header_value("TOKEN"))).hasMatch()) {
            // Token and appid failures are answered in the body, with HTTP status 200.
            reply(res, QJsonObject { { "code", 401 }, { "message", "token invalid" } });
            return;
        }
        if (req.get_param_value("appid") != KeDeployment::kLiveRoomAppId) {
            reply(res, QJsonObject { { "code", 403 }, { "message", "appid invalid" } });
            return;
        }
        const QString roomId = QString::fromStdString(req.get_param_value("roomId"));
        QJsonArray list;
        // An empty roomId gives an empty list, even though recordedRooms("") would return every
        // room.
        for (const LessonService::Lesson &l :
            roomId.isEmpty() ? std::vector<LessonService::Lesson>() : recordedRooms(roomId)) {
            for (const QJsonValue &v : recordings(l)) {
                const QJsonObject piece = v.toObject();
                const qint64 id = piece.value("id").toVariant().toLongLong();
                // The addresses are relative paths served by the two routes below. A piece without
                // voice gets an empty voiceUrl.
                list.append(QJsonObject { { "liveroomId", l.roomId }, { "number", piece.value("number") },
                    { "trailUrl", QStringLiteral("/sandbox/recording/trail/%1").arg(id) },
                    { "voiceUrl",
                        piece.value("hasVoice").toInt() == 1 ? QStringLiteral("/sandbox/recording/voice/%1").arg(id)
                                                             : QString() } });
            }
        }
        reply(res, QJsonObject { { "code", 0 }, { "message", "ok" }, { "data", QJsonObject { { "list", list } } } });
    });
    // These two downloads have no sign or token check and no count. They ignore the download modes
    // and always send full content.
    http.Get(R"(/sandbox/recording/trail/(\d+))", [this](Req req, Res res) {
        res.set_content(trailText(std::atoll(req.matches[1].str().c_str())), "text/plain;charset=UTF-8");
    });
    http.Get(R"(/sandbox/recording/voice/(\d+))",
        [](Req req, Res res) { res.set_content(voiceBytes(std::atoll(req.matches[1].str().c_str())), "audio/mpeg"); });

    http.Post("/v2.4/lesson/QA/saveLessonEvaluation", [this](Req req, Res res) {
        count("saveLessonEvaluation");
        SandboxSigning::Fields f;
        if (!m_server.admitStudent(req, res, &f))
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A later evaluation of the same lesson overwrites the earlier answers text.
            m_evaluations[field(f, "lessonId")] = field(f, "answers");
        }
        // Called after the lock is released; a non-numeric lessonId is passed on as 0.
        m_server.lessons().markEvaluated(std::atoll(field(f, "lessonId").c_str()));
        reply(res, QJsonObject { { "success", true }, { "message", "成功" }, { "data", "完成评价！" } });
    });

    http.Post("/v2.4/lesson/getLessonComment", [this, findLesson](Req req, Res res) {
        count("getLessonComment");
        if (!m_server.checkSign(req, res))
            return;
        const auto f = SandboxServer::fields(req);
        LessonService::Lesson l;
        // An unknown token and an unknown lesson get the same refusal.
        if (!tokenKnown(field(f, "token")) || !findLesson(field(f, "lessonId"), &l)) {
            reply(res, refusal("课程不存在"));
            return;
        }
        bool evaluated = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            evaluated = m_evaluations.count(field(f, "lessonId")) > 0;
        }
        // applicationType is 1 only when the lesson is not marked evaluated and no evaluation for
        // it was received here. lessonType 2 maps to 1, and any other type maps to 0.
        const int applicationType = l.isEvaluation == 0 && !evaluated ? 1 : 0;
        reply(res,
            QJsonObject { { "result", "success" }, { "message", "" },
                { "data",
                    QJsonObject {
                        { "applicationType", applicationType }, { "lessonType", l.lessonType == 2 ? 1 : 0 } } } });
    });
}
