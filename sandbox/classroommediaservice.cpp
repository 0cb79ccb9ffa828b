/*
 * Serves the classroom window's media requests on the sandbox's shared HTTP server. It answers the
 * courseware list and its page pictures, the lesson's audio and video list with generated media
 * files, emoticon groups and pictures, lesson-end calls, picture uploads and long test pictures.
 * Signed requests go through admit, which checks the student through SandboxServer; uploads go
 * through admitUpload, which checks the signature of the address fields only. Both record the
 * fields per path for received and requestCount. Uploaded bytes are kept in m_uploads and served
 * back by their 1-based number, long pictures are encoded once per height and format, and m_mutex
 * guards these stores and the record.
 */
#include "classroommediaservice.h"

#include "accountservice.h"
#include "classroomcontentservice.h"
#include "sandboxmedia.h"
#include "sandboxserver.h"

#include <httplib.h>

#include <QBuffer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <chrono>
#include <thread>

namespace {

using Req = const httplib::Request &;
using Res = httplib::Response &;

const char kJson[] = "application/json;charset=UTF-8";

void reply(Res res, const QJsonObject &body)
{
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), kJson);
}

QJsonObject success(const QJsonValue &data)
{
    return QJsonObject { { "result", "success" }, { "message", "SUCCESS" }, { "data", data } };
}

QJsonObject failure(const QString &message)
{
    return QJsonObject { { "result", "fail" }, { "message", message }, { "data", QJsonObject() } };
}

// Encodes into memory in the given Qt image format; if the save fails, the result stays empty.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A small emoticon: a coloured face, one colour per group and item.
QByteArray emoticon(int group, int item)
{
    // 64 by 64, with a transparent background around the face.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Hue is (group * 90 + item * 23) % 360: group 1 item 3 gives 159, and group 2 item 3 gives
    // 249.
    p.setBrush(QColor::fromHsv((group * 90 + item * 23) % 360, 160, 250));
    p.setPen(QPen(QColor("#5a4a2a"), 3));
    p.drawEllipse(4, 4, 56, 56);
    p.setBrush(QColor("#5a4a2a"));
    p.drawEllipse(20, 22, 6, 8);
    p.drawEllipse(38, 22, 6, 8);
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree, so the smile starts at 200° and spans 140°. Its box
    // is 22 high for items 3 and 6, 24 for items 1 and 4, and 26 for items 2 and 5.
    p.drawArc(18, 26, 28, 22 + item % 3 * 2, 200 * 16, 140 * 16);
    p.end();
    return encoded(image, "PNG");
}

// A number in seven-segment strokes (the sandbox draws no text: it runs
// without a GUI application, which fonts need).
void drawNumber(QPainter &p, int value, QPoint at, int size)
{
    // Segments a..g of the digits 0-9.
    static const char *const kSegments[]
        = { "abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg" };
    // Works through the decimal digits of value, from left to right.
    const QString digits = QString::number(value);
    for (int i = 0; i < digits.size(); ++i) {
        // Each digit is size/2 wide and size high and advances size*3/4, so with size 80 a digit
        // is 40 by 80 and the next starts 60 pixels to the right.
        const int x = at.x() + i * size * 3 / 4;
        const int y = at.y();
        const int w = size / 2;
        const int h = size / 2;
        // Draws only the segments listed for the digit, e.g. 7 gives a, b and c.
        for (const char *s = kSegments[digits.at(i).digitValue()]; *s; ++s) {
            switch (*s) {
            case 'a':
                p.drawLine(x, y, x + w, y);
                break;
            case 'b':
                p.drawLine(x + w, y, x + w, y + h);
                break;
            case 'c':
                p.drawLine(x + w, y + h, x + w, y + 2 * h);
                break;
            case 'd':
                p.drawLine(x, y + 2 * h, x + w, y + 2 * h);
                break;
            case 'e':
                p.drawLine(x, y + h, x, y + 2 * h);
                break;
            case 'f':
                p.drawLine(x, y, x, y + h);
                break;
            case 'g':
                p.drawLine(x, y + h, x + w, y + h);
                break;
            }
        }
    }
}

} // namespace

// Out-of-class definition of the constexpr array. std::begin and std::end odr-use it by binding a
// reference, and before C++17 that needs this definition to link.
constexpr int ClassroomMediaService::kLongHeights[];

ClassroomMediaService::ClassroomMediaService(SandboxServer &server)
    : m_server(server)
{
    registerRoutes();
}

QImage ClassroomMediaService::longPicture(int height, int width)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor("#fffdf5"));
    QPainter p(&image);
    // A band every 500 rows, each with its number, and a ruler every 100.
    for (int top = 0, n = 1; top < height; top += 500, ++n) {
        // Bands are 500 rows high, and each band's hue steps 37° from the last. With height 1200,
        // band 3 starts at row 1000 and shows only 200 rows, as painting outside the image is
        // clipped.
        p.fillRect(0, top, width, 500, QColor::fromHsv((n * 37) % 360, 40, 250));
        p.setPen(QPen(QColor("#3a4a5c"), 2));
        p.drawLine(0, top, width, top);
        p.setPen(QPen(QColor("#3a4a5c"), 6, Qt::SolidLine, Qt::RoundCap));
        // drawNumber draws with whatever pen is set, here a thick, round-capped one.
        drawNumber(p, n, QPoint(60, top + 40), 80);
        p.setPen(QPen(QColor("#3a4a5c"), 2));
        // Ticks at 100, 200, 300 and 400 rows into each band, 30 pixels long at the left edge.
        for (int r = 100; r < 500; r += 100)
            p.drawLine(0, top + r, 30, top + r);
        p.setBrush(QColor::fromHsv((n * 37 + 180) % 360, 120, 230));
        // A circle of radius 90, centred 300 rows into the band. Its x shifts by (n % 5 - 2) * 60,
        // so band 1 sits 60 pixels left of the middle and band 3 on it.
        p.drawEllipse(QPoint(width / 2 + (n % 5 - 2) * 60, top + 300), 90, 90);
        p.setBrush(Qt::NoBrush);
    }
    p.end();
    return image;
}

QByteArray ClassroomMediaService::longPictureFile(int height, bool jpeg)
{
    // Encoding happens inside the lock, so concurrent first requests for a picture wait for a
    // single encoding.
    std::lock_guard<std::mutex> lock(m_mutex);
    // operator[] creates an empty entry for a new (height, format) pair; an empty entry means it
    // is not encoded yet.
    QByteArray &file = m_longFiles[{ height, jpeg }];
    if (file.isEmpty())
        file = encoded(longPicture(height), jpeg ? "JPG" : "PNG");
    return file;
}

void ClassroomMediaService::record(const std::string &path, const SandboxSigning::Fields &fields)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received[path].push_back(fields);
}

std::vector<SandboxSigning::Fields> ClassroomMediaService::received(const std::string &path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_received.find(path);
    return it == m_received.end() ? std::vector<SandboxSigning::Fields>() : it->second;
}

int ClassroomMediaService::requestCount(const std::string &path) const
{
    return int(received(path).size());
}

std::vector<QByteArray> ClassroomMediaService::uploads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returned as a copy taken under the lock.
    return m_uploads;
}

void ClassroomMediaService::registerRoutes()
{
    httplib::Server &http = m_server.http();
    // Evaluated when a handler runs, not when the routes are registered.
    const auto host = [this] {
        return QString::fromStdString(m_server.host());
    };

    // A signed request of the classroom with a known token, recorded.
    const auto admit = [this](Req req, Res res, SandboxSigning::Fields *f) {
        if (!m_server.admitStudent(req, res, f))
            return false;
        record(req.path, *f);
        return true;
    };

    // Uploads sign the fields of their address only; the body is the picture.
    const auto admitUpload = [this](Req req, Res res, SandboxSigning::Fields *f) {
        // Starts empty and takes only the request's params, so neither the body fields nor the
        // picture enter the signature.
        f->clear();
        for (const auto &[key, value] : req.params)
            (*f)[key] = value;
        if (!SandboxSigning::verify(*f)) {
            // Logs the text the signature was checked against.
            m_server.log("sandbox: bad sign on upload " + req.path + ": '" + SandboxSigning::signText(*f) + "'");
            reply(res, failure("签名错误"));
            return false;
        }
        // operator[] inserts an empty token when none was sent.
        if (m_server.accounts().ownerOf((*f)["token"]).empty()) {
            reply(res, failure("token已失效，请重新登录"));
            return false;
        }
        // Recorded only after both the signature and the token pass.
        record(req.path, *f);
        return true;
    };

    // The lesson's courseware: two documents, their pages as child documents.
    http.Post("/v2.4/lesson/getStuLessonDocList", [admit](Req req, Res res) {
        SandboxSigning::Fields f;
        if (!admit(req, res, &f))
            return;
        // Each document lists its pages as child documents named by their id: 7002 has 70021 to
        // 70023, and 7005 has 70051 and 70052.
        const auto doc = [](const char *name, int id, std::initializer_list<int> children) {
            QJsonArray childDocs;
            for (int child : children)
                childDocs.append(QJsonObject { { "docId", child }, { "docName", QString::number(child) } });
            return QJsonObject { { "docName", QString::fromUtf8(name) }, { "docId", id }, { "childDocs", childDocs } };
        };
        reply(res,
            success(QJsonArray { doc("分数的初步认识.pptx", 7002, { 70021, 70022, 70023 }),
                doc("分数练习.pdf", 7005, { 70051, 70052 }) }));
    });

    // A courseware page by its child document: a page of the demo.
    http.Get("/v2.4/lesson/viewStuLessonDoc", [](Req req, Res res) {
        // Neither signed nor recorded; a missing docId parses to 0.
        const int child = std::atoi(req.get_param_value("docId").c_str());
        const QByteArray png
            = ClassroomContentService::coursewarePicture(child % 10 == 0 ? 1 : (child % 10 - 1) % 3 + 1);
        res.set_content(png.constData(), size_t(png.size()), "image/png");
    });

    // Audio and video of the lesson, and one of a courseware page.
    http.Post("/v2.4/lesson/getTrailAndVoice", [admit, host](Req req, Res res) {
        SandboxSigning::Fields f;
        if (!admit(req, res, &f))
            return;
        const QString media = QStringLiteral("http://%1/demo/media/").arg(host());
        // docId is 8100 plus the page number, so the lesson-wide entries share 8100 and the page-2
        // audio gets 8102.
        const auto entry = [](const char *name, const QString &url, const char *type, int docFid, int pageNo) {
            return QJsonObject { { "docName", QString::fromUtf8(name) }, { "fileUrl", url },
                { "mediaType", QString::fromUtf8(type) }, { "docFid", docFid }, { "pageNo", pageNo },
                { "docId", 8100 + pageNo } };
        };
        reply(res,
            success(QJsonArray { entry("分数儿歌.mp3", media + "song.mp3", "LESSON_AUDIO", 0, 0),
                entry("分数动画.mp4", media + "fractions.mp4", "LESSON_VIDEO", 0, 0),
                entry("LECTURE.MP4", media + "lecture.mp4", "LESSON_VIDEO", 0, 0),
                entry("第2页朗读.mp3", media + "page2.mp3", "PAGE_AUDIO", 7002, 2) }));
    });

    // The media files: short WAV and Motion-JPEG files under the names the
    // list gives them (the player finds the kind from the data).
    http.Get(R"(/demo/media/([\w-]+)\.(mp3|mp4))", [](Req req, Res res) {
        const std::string name = req.matches[1];
        // The seed, 0 to 6, comes from the name's hash, so a name gets the same file for the whole
        // run.
        const int seed = int(std::hash<std::string> {}(name) % 7);
        if (req.matches[2] == "mp3") {
            // The second argument ranges from 330 to 570 in steps of 40, by seed.
            const QByteArray wav = SandboxMedia::wav(4000, 330 + seed * 40);
            res.set_content(wav.constData(), size_t(wav.size()), "audio/mpeg");
        } else {
            const QByteArray avi = SandboxMedia::avi(320, 180, 60, 10, seed);
            res.set_content(avi.constData(), size_t(avi.size()), "video/mp4");
        }
    });

    // Emoticon groups: sent unsigned, the version in the body.
    http.Post("/v2.4/version/getEmotion", [this, host](Req req, Res res) {
        // Recorded without admission or a token check.
        record(req.path, SandboxServer::fields(req));
        const QString base = QStringLiteral("http://%1/demo/emoticons/").arg(host());
        QJsonArray groups;
        for (int g = 1; g <= 2; ++g) {
            QJsonArray items;
            // Out of order on purpose: the classroom sorts by id.
            for (int id : { 3, 1, 2, 5, 4 })
                items.append(
                    QJsonObject { { "id", g * 100 + id }, { "url", base + QStringLiteral("%1/%2").arg(g).arg(id) } });
            // Item ids are group * 100 + item, e.g. group 2 item 3 is 203, with an address of
            // group/item and no suffix. groupId goes out as a string.
            groups.append(QJsonObject { { "groupId", QString::number(g) }, { "ets", items } });
        }
        reply(res, success(QJsonObject { { "emotions", groups } }));
    });

    // Accepts the address with or without .png, so the suffix-less emoticon addresses resolve.
    http.Get(R"(/demo/emoticons/(\d+)/(\d+)(\.png)?)", [](Req req, Res res) {
        const QByteArray png
            = emoticon(std::atoi(std::string(req.matches[1]).c_str()), std::atoi(std::string(req.matches[2]).c_str()));
        res.set_content(png.constData(), size_t(png.size()), "image/png");
    });

    for (const char *path : { "/v2.4/tea/workorder/addWorkOrder", "/v2.4/lesson/finishLesson" }) {
        http.Post(path, [admit](Req req, Res res) {
            SandboxSigning::Fields f;
            if (admit(req, res, &f))
                reply(res, success(QJsonObject()));
        });
    }

    // Lesson pictures: kept and served back under the address answered.
    http.Post("/v2.4/file/uploadLessonImg", [this, admitUpload, host](Req req, Res res) {
        SandboxSigning::Fields f;
        if (!admitUpload(req, res, &f))
            return;
        // Stall only delays; after m_stallMs the upload goes on and can still succeed.
        if (m_uploadMode == UploadMode::Stall)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_stallMs.load()));
        if (m_uploadMode == UploadMode::Refuse || !req.has_file("image")) {
            reply(res, failure("上传失败"));
            return;
        }
        const httplib::MultipartFormData part = req.get_file_value("image");
        // The suffix is taken from the file name, lower-cased, or jpg when there is none. A third
        // upload named Board.PNG is answered as /demo/uploads/3.png.
        QString suffix = QFileInfo(QString::fromStdString(part.filename)).suffix().toLower();
        if (suffix.isEmpty())
            suffix = QStringLiteral("jpg");
        size_t n = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_uploads.push_back(QByteArray::fromStdString(part.content));
            // n is this upload's 1-based number, read under the same lock as the push, so
            // concurrent uploads get distinct numbers.
            n = m_uploads.size();
        }
        reply(res,
            success(QJsonObject {
                { "url", QStringLiteral("http://%1/demo/uploads/%2.%3").arg(host()).arg(n).arg(suffix) } }));
    });

    http.Get(R"(/demo/uploads/(\d+)\.(\w+))", [this](Req req, Res res) {
        const size_t n = size_t(std::atoi(std::string(req.matches[1]).c_str()));
        std::lock_guard<std::mutex> lock(m_mutex);
        // Number 0 and numbers past the count give 404.
        if (n < 1 || n > m_uploads.size()) {
            res.status = 404;
            return;
        }
        const QByteArray &bytes = m_uploads[n - 1];
        // The content type is image/ plus the address suffix, so .jpg is sent as image/jpg.
        res.set_content(bytes.constData(), size_t(bytes.size()), "image/" + std::string(req.matches[2]));
    });

    // Question pictures into the lesson-plan store (the "Study" host).
    http.Post("/api/lesson/upload/image", [this, admitUpload, host](Req req, Res res) {
        SandboxSigning::Fields f;
        if (!admitUpload(req, res, &f))
            return;
        // There is no stall here; only Refuse and a missing file part fail.
        if (m_uploadMode == UploadMode::Refuse || !req.has_file("file")) {
            reply(res, failure("上传失败"));
            return;
        }
        size_t n = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_uploads.push_back(QByteArray::fromStdString(req.get_file_value("file").content));
            n = m_uploads.size();
        }
        // Shares numbering with the lesson pictures. The address always ends in .png, and data is
        // the bare address string.
        reply(res, success(QStringLiteral("http://%1/demo/uploads/%2.png").arg(host()).arg(n)));
    });

    http.Get(R"(/demo/long/(\d+)\.(png|jpg))", [this](Req req, Res res) {
        const int height = std::atoi(std::string(req.matches[1]).c_str());
        // Only heights listed in kLongHeights are served; any other gets 404 before anything is
        // drawn.
        if (std::find(std::begin(kLongHeights), std::end(kLongHeights), height) == std::end(kLongHeights)) {
            res.status = 404;
            return;
        }
        const bool jpeg = req.matches[2] == "jpg";
        const QByteArray file = longPictureFile(height, jpeg);
        res.set_content(file.constData(), size_t(file.size()), jpeg ? "image/jpeg" : "image/png");
    });
}
