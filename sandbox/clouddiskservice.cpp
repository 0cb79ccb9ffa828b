/*
 * Imitates the cloud disk endpoints the classroom uses: a checked file list, a switch that chooses
 * how the list answers, HTML pages for documents and courseware, and generated audio and video.
 * The list handler decrypts the request's encrypted field with the application key and records
 * every request with its decoded parts. It then answers according to the atomic list mode, which
 * setListMode or the /sandbox/clouddisk endpoint can change while the server runs. File entries
 * come from a fixed table whose paths are joined to the server's base URL. The view route looks
 * ids up in that table, and the media route derives its content from the id alone. The stopping
 * flag, set by the destructor, cuts short the stall and media-delay waits.
 */
#include "clouddiskservice.h"

#include "sandboxmedia.h"
#include "sandboxserver.h"

#include <httplib.h>
#include <kedeployment.h>
#include <openssl/evp.h>

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <chrono>
#include <map>
#include <thread>

namespace {

using Req = const httplib::Request &;
using Res = httplib::Response &;

const char kJson[] = "application/json;charset=UTF-8";

// AES-128-CBC with PKCS#7 padding, as the preview encrypts.
std::string decrypt(const std::string &base64, const std::string &key)
{
    // An empty string is returned for bad or empty base64, a key shorter than 16 bytes, or any
    // decryption failure, including wrong padding.
    const QByteArray cipher = QByteArray::fromBase64(QByteArray::fromStdString(base64));
    if (key.size() < 16 || cipher.isEmpty())
        return {};
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // The output buffer is sized at the cipher length plus one block, because the decryption calls
    // can write up to that much.
    std::string out(size_t(cipher.size()) + 16, '\0');
    int n = 0, tail = 0;
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.data()),
                  reinterpret_cast<const unsigned char *>(KeDeployment::kTextIv))
        == 1;
    ok = ok
        && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(&out[0]), &n,
               reinterpret_cast<const unsigned char *>(cipher.constData()), cipher.size())
            == 1;
    // Final strips the padding. For a 32-byte cipher of a 20-byte text, Update yields 16 bytes and
    // Final yields 4, so the output is resized to 20.
    ok = ok && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(&out[0]) + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return {};
    out.resize(size_t(n + tail));
    return out;
}

void reply(Res res, const QJsonObject &o)
{
    res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(), kJson);
}

QJsonObject refusal(int code, const char *message)
{
    // The code is carried only in the body; the handler leaves the HTTP status as it is.
    return QJsonObject { { "result", "fail" }, { "code", code }, { "message", QString::fromUtf8(message) } };
}

// A page of the cloud disk, converted document or H5 courseware: it finds
// the preview's web channel object, reports its pages and its animation
// steps, and shows the plan information the preview hands back.
std::string coursewarePage(const std::string &title, int type, int pages)
{
    // Types 0 and 5 or higher are labelled as H5, type 3 as dynamic courseware, and the rest as
    // documents.
    const std::string kind = type == 0 || type >= 5 ? "H5 互动课件" : type == 3 ? "动态课件" : "文档";
    // The page script binds to the channel object named keloNative once the DOM is ready and calls
    // webLoadFinshed. Each "next" click advances the animation step, but the page number stops at
    // pages; "prev" never goes below page 1. Without a Qt web channel, the page only shows its
    // not-connected state.
    return R"(<!doctype html><html><head><meta charset="utf-8"><title>)" + title + R"(</title>
<style>
 body { margin: 0; font-family: "Noto Sans CJK SC", sans-serif; background: #eef2f8; color: #1f2a3d; }
 header { padding: 18px 28px; background: #fff; border-bottom: 1px solid #dfe5ef; }
 header h1 { margin: 0; font-size: 22px; } header p { margin: 4px 0 0; color: #7a8599; font-size: 14px; }
 .page { margin: 22px auto; width: 78%; min-height: 380px; background: #fff; border-radius: 10px;
         box-shadow: 0 2px 10px rgba(31,42,61,.12); padding: 28px; box-sizing: border-box; }
 .page h2 { margin-top: 0; color: #2f6fed; }
 .bar { height: 14px; border-radius: 7px; background: #dfe7f7; margin: 14px 0; }
 .bar.short { width: 60%; } .bar.mid { width: 80%; }
 .pie { width: 150px; height: 150px; border-radius: 50%; float: right;
        background: conic-gradient(#f08c2e 0 37.5%, #2f6fed 37.5% 100%); }
 nav { text-align: center; } button { font-size: 16px; padding: 6px 18px; margin: 0 6px; }
 #state { color: #7a8599; font-size: 13px; text-align: center; }
</style></head><body>
<header><h1>)"
        + title + R"(</h1><p>)" + kind + R"( · 星桥在线云盘</p></header>
<div class="page"><div class="pie"></div><h2 id="pageTitle">第 1 页</h2>
<div class="bar"></div><div class="bar mid"></div><div class="bar short"></div><div class="bar mid"></div>
<p id="step">动画第 0 步</p></div>
<nav><button id="prev">上一页</button><button id="next">下一页</button></nav>
<p id="state">等待连接</p>
<script>
var pages = )"
        + std::to_string(pages) + R"(, page = 1, step = 0, app = null;
function show() {
  document.getElementById("pageTitle").textContent = "第 " + page + " 页";
  document.getElementById("step").textContent = "动画第 " + step + " 步";
  if (app) app.webUpdatePlanPageIndex({ subPageIndex: page, subPageCount: pages });
}
document.getElementById("next").onclick = function () {
  step += 1; if (app) { app.animationNotification(step); app.animationNotificationType(step, 1); }
  if (page < pages) { page += 1; if (app) app.sigPageNotification(page - 1); }
  show();
};
document.getElementById("prev").onclick = function () { if (page > 1) { page -= 1; show(); } };
window.keloNative = { appSetPlanInfo: function (info) {
  document.getElementById("state").textContent = "已连接 · 课件信息 " + JSON.stringify(info);
} };
function connect() {
  if (!window.qt || !window.QWebChannel) { document.getElementById("state").textContent = "未连接"; return; }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    app = channel.objects.keloNative;
    show();
    app.webLoadFinshed();
  });
}
if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", connect); else connect();
</script></body></html>)";
}

// The type, endPage and totalPage fields decide how many pages the view route renders.
struct DemoFile
{
    int id;
    const char *name;
    const char *docType;
    int type;
    int status;
    const char *tail; // path after the host
    int endPage;
    int totalPage;
    const char *date;
};

// Each tail is appended to the base URL by demoList. The /clouddisk/view and /clouddisk/media
// tails are served by the routes below.
const DemoFile kFiles[] = {
    { 9001, "第一讲 分数的意义.pdf", "pdf", 2, 1, "/clouddisk/view/9001?type=2", 6, 6, "2026-12-01 10:20" },
    { 9002, "第二讲 通分与约分.ppt", "ppt", 3, 1, "/clouddisk/view/9002?type=3", 9, 9, "2026-12-02 19:05" },
    { 9003, "分数小游戏", "h5", 5, 1, "/clouddisk/view/9003?type=5", 0, 4, "2026-12-03 08:40" },
    { 9004, "课文朗读.wav", "wav", 1, 1, "/clouddisk/media/9004/reading.wav?sign=5f1c", 0, 0, "2026-12-04 16:30" },
    { 9005, "分数动画.avi", "avi", 1, 1, "/clouddisk/media/9005/lesson.avi?sign=8a2e", 0, 0, "2026-12-05 09:15" },
    { 9006, "板书照片.png", "png", 4, 1, "/static/blackboard.png", 0, 1, "2026-12-06 11:00" },
    { 9007, "第三讲 练习讲评.doc", "doc", 2, 0, "/clouddisk/view/9007?type=2", 3, 3, "2026-12-07 20:10" },
    { 9008, "期末复习提纲.pptx", "pptx", 3, 2, "/clouddisk/view/9008?type=3", 5, 5, "2026-12-08 18:45" },
};

} // namespace

CloudDiskService::CloudDiskService(SandboxServer &server)
    : m_server(server)
{
    registerRoutes();
}

CloudDiskService::~CloudDiskService()
{
    // Waiting handlers check this flag every 20 ms, so they end soon after destruction begins.
    m_stopping = true;
}

void CloudDiskService::setListMode(ListMode mode)
{
    m_listMode = mode;
}
void CloudDiskService::setMediaDelayMs(int ms)
{
    m_mediaDelayMs = ms;
}

bool CloudDiskService::parseListMode(const std::string &text, ListMode *mode)
{
    // Matching is exact and case-sensitive. For unknown text, *mode is left untouched and false is
    // returned.
    static const std::map<std::string, ListMode> modes { { "files", ListMode::Files }, { "empty", ListMode::Empty },
        { "nodata", ListMode::NoData }, { "error", ListMode::ServerError }, { "stall", ListMode::Stall } };
    const auto it = modes.find(text);
    if (it == modes.end())
        return false;
    *mode = it->second;
    return true;
}

std::vector<CloudDiskService::ListRequest> CloudDiskService::listRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void CloudDiskService::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the recorded requests are cleared; the list mode and media delay stay as they are.
    m_requests.clear();
}

std::string CloudDiskService::appKeyOf(const std::string &appId)
{
    // Only the live-room app id has a key. Any other id gets an empty key, which makes decryption
    // fail and the list handler answer 403.
    return appId == KeDeployment::kLiveRoomAppId ? std::string(KeDeployment::kLiveRoomAppKey) : std::string();
}

// The room id is ignored, so every room gets the same eight files.
std::string CloudDiskService::demoList(const std::string &) const
{
    QJsonArray data;
    const QString base = QString::fromStdString(m_server.baseUrl());
    for (const DemoFile &f : kFiles) {
        data.append(QJsonObject { { "id", f.id }, { "name", QString::fromUtf8(f.name) }, { "docType", f.docType },
            { "date", f.date }, { "type", f.type }, { "status", f.status },
            { "path", base + QString::fromUtf8(f.tail) }, { "endPage", f.endPage }, { "totalPage", f.totalPage } });
    }
    return QJsonDocument(QJsonObject { { "code", 0 }, { "message", "ok" }, { "data", data } })
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

void CloudDiskService::registerRoutes()
{
    httplib::Server &http = m_server.http();

    // The room's files. The service checks the token, the application and
    // the encrypted data (the room and a fresh time stamp).
    http.Post("/v1.0.0/openapi/resource/list", [this](Req req, Res res) {
        ListRequest r;
        r.token = req.get_header_value("TOKEN");
        r.contentType = req.get_header_value("Content-Type");
        r.body = req.body;
        // A body that is not a JSON object yields an empty object, so the app id and the cipher
        // text are both empty.
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        r.appId = body.value("appid").toString().toStdString();
        // AES-128 uses only the first 16 bytes of the key.
        r.plain = decrypt(body.value("encyptyData").toString().toStdString(), appKeyOf(r.appId).substr(0, 16));
        const QJsonObject plain = QJsonDocument::fromJson(QByteArray::fromStdString(r.plain)).object();
        r.roomId = plain.value("roomId").toString().toStdString();
        // Going through a variant accepts ts as a number or a numeric string. A missing ts becomes
        // 0, which then fails the time check.
        r.ts = plain.value("ts").toVariant().toLongLong();
        // The skew is absolute, so a time stamp more than 10 minutes in the future is refused as
        // well.
        const long long skew = std::llabs(QDateTime::currentMSecsSinceEpoch() - r.ts);
        static const QRegularExpression stsToken(QStringLiteral("^sts-\\w+-sandbox$"));

        // The checks run in order and the first one that fails decides the refusal. The token must
        // look like "sts-abc_1-sandbox".
        QJsonObject refused;
        if (!stsToken.match(QString::fromStdString(r.token)).hasMatch())
            refused = refusal(401, "token invalid");
        else if (appKeyOf(r.appId).empty())
            refused = refusal(403, "appid invalid");
        else if (r.plain.empty() || r.roomId.empty())
            refused = refusal(400, "encyptyData invalid");
        else if (skew > 10 * 60 * 1000)
            refused = refusal(400, "ts expired");
        r.accepted = refused.isEmpty();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Every request is recorded, refused or not, before the reply is written.
            m_requests.push_back(r);
        }
        m_server.log("sandbox: cloud disk list room '" + r.roomId + "' appid '" + r.appId + "' "
            + (r.accepted ? std::string("accepted") : refused.value("message").toString().toStdString()));
        if (!r.accepted) {
            reply(res, refused);
            return;
        }
        switch (m_listMode.load()) {
        case ListMode::Files:
            res.set_content(demoList(r.roomId), kJson);
            break;
        case ListMode::Empty:
            reply(res, QJsonObject { { "code", 0 }, { "message", "ok" }, { "data", QJsonArray() } });
            break;
        case ListMode::NoData:
            reply(res, QJsonObject { { "code", 0 }, { "message", "ok" } });
            break;
        case ListMode::ServerError:
            res.status = 500;
            res.set_content("internal error", "text/plain");
            break;
        case ListMode::Stall:
            // Long enough for any client's time-out; ends early when the mode changes.
            for (int i = 0; i < 1000 && m_listMode == ListMode::Stall && !m_stopping; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            res.set_content(demoList(r.roomId), kJson);
            break;
        }
    });

    http.Post("/sandbox/clouddisk", [this](Req req, Res res) {
        ListMode mode;
        // A missing or unknown mode gets a 400 with no body and leaves the mode unchanged.
        if (!parseListMode(req.get_param_value("mode"), &mode)) {
            res.status = 400;
            return;
        }
        setListMode(mode);
        res.set_content("ok", "text/plain");
    });

    // Converted documents and H5 courseware.
    http.Get(R"(/clouddisk/view/(\d+))", [](Req req, Res res) {
        const int id = std::stoi(req.matches[1]);
        for (const DemoFile &f : kFiles) {
            if (f.id == id) {
                // The page count depends on the type. File 9001 (type 2, endPage 6) has 6 pages,
                // 9002 (type 3, endPage 9) has 8, and 9003 (type 5, totalPage 4) has 4. The count
                // never drops below 1, and an unknown id gets a 404.
                const int pages = f.type == 2 ? f.endPage : f.type == 3 ? f.endPage - 1 : f.totalPage;
                res.set_content(coursewarePage(f.name, f.type, std::max(1, pages)), "text/html;charset=UTF-8");
                return;
            }
        }
        res.status = 404;
    });

    // Audio and video, made for each id: a different tune or colour per id,
    // so that two files of one name differ.
    http.Get(R"(/clouddisk/media/(\d+)/([\w.-]+)\.(wav|avi))", [this](Req req, Res res) {
        const int id = std::stoi(req.matches[1]);
        // The wait goes in 20 ms steps and rounds up, so a 50 ms delay sleeps 60 ms.
        for (int waited = 0; waited < m_mediaDelayMs && !m_stopping; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (req.matches[3] == "wav") {
            // The second argument depends on the id: id 9004 gives 9004 % 7 = 2, so 330 + 80 =
            // 410. The file name in the path is matched but not used.
            const QByteArray wav = SandboxMedia::wav(3000, 330 + (id % 7) * 40);
            res.set_content(wav.constData(), size_t(wav.size()), "audio/wav");
        } else {
            const QByteArray avi = SandboxMedia::avi(320, 180, 40, 10, id);
            res.set_content(avi.constData(), size_t(avi.size()), "video/x-msvideo");
        }
    });
}
