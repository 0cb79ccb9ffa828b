/*
 * Serves the classroom window's lesson-content requests on the sandbox's shared HTTP server,
 * registering every route from the constructor. Signed requests pass through an admit step that
 * checks the student through SandboxServer and then records their fields per path, which received
 * and requestCount read back. The demo plans are built on first use and then edited in place by
 * teacher marks, always under m_mutex. Recorded boards are generated on their first download and
 * cached the same way. Atomic switches set from tests change how the board download, the plan list
 * and the mark reply answer.
 */
#include "classroomcontentservice.h"

#include "accountservice.h"
#include "sandboxserver.h"

#include <keboardformat.h>

#include <httplib.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QtMath>

#include <chrono>
#include <thread>

namespace {

const char kJson[] = "application/json;charset=UTF-8";
// Prefix written before every line of a recorded board, the same for all lines.
const char kSender[] = "{900000506:1522720677947}#";

// Serializes the body in compact form as the whole response, with the JSON content type.
void reply(httplib::Response &res, const QJsonObject &body)
{
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), kJson);
}

QJsonObject success(const QJsonValue &data)
{
    return QJsonObject { { "result", "success" }, { "message", "SUCCESS" }, { "data", data } };
}

// The failure envelope keeps data present as an empty object instead of leaving it out.
QJsonObject failure(const QString &message)
{
    return QJsonObject { { "result", "fail" }, { "message", message }, { "data", QJsonObject() } };
}

// A field absent from the request reads as an empty string, which atoll and QString::toInt then
// turn into 0.
std::string field(const SandboxSigning::Fields &f, const char *key)
{
    const auto it = f.find(key);
    return it == f.end() ? std::string() : it->second;
}

QString qfield(const SandboxSigning::Fields &f, const char *key)
{
    return QString::fromStdString(field(f, key));
}

// True for the five ids 299914 to 299918 inclusive, so the two generated large lessons count as
// demo lessons too.
bool isDemoLesson(long long id)
{
    return id >= ClassroomContentService::kSmallClassLesson && id <= ClassroomContentService::kLarge50kLesson;
}

// Builds one unmarked question with a fixed analysis and knowledge point. The id goes out as a
// string, which findQuestion and the mark handler compare against, and orderNumber is id % 100,
// e.g. 9001 gives 1 and 9106 gives 6.
QJsonObject question(int id, int type, const QString &content, const QJsonArray &answer)
{
    QJsonObject q { { "id", QString::number(id) }, { "questionType", type }, { "qtype", type }, { "content", content },
        { "answer", answer }, { "analyse", "见课本第12页" }, { "difficulty", 2 }, { "status", 0 }, { "score", 0 },
        { "studentAnswer", "" }, { "photos", QJsonArray() }, { "writeImages", QJsonArray() },
        { "childQuestionInfo", QJsonArray() }, { "haschild", 0 }, { "orderNumber", id % 100 },
        { "knowledges", QJsonArray { QJsonObject { { "konwledgeName", "分数的意义" } } } },
        { "reply", "先想一想平均分的意思。" }, { "isRight", 0 }, { "errorName", "" } };
    // Types 1 and 2 get the three options A to C; higher types get none.
    if (type <= 2)
        q.insert("questionItems",
            QJsonArray { QJsonObject { { "item", "A" }, { "content", "二分之一" } },
                QJsonObject { { "item", "B" }, { "content", "三分之一" } },
                QJsonObject { { "item", "C" }, { "content", "四分之二" } } });
    // Types 4 and 5 replace the empty photo and handwriting lists with host-relative courseware
    // paths, unlike the absolute addresses the plans use.
    if (type == 4 || type == 5) {
        q.insert("photos", QJsonArray { QStringLiteral("/demo/courseware/2.png") });
        q.insert("writeImages", QJsonArray { QStringLiteral("/demo/courseware/3.png") });
    }
    return q;
}

// Takes the parent by value, so the caller's question is not changed; haschild becomes 1.
QJsonObject withChildren(QJsonObject parent, const QJsonArray &children)
{
    parent.insert("childQuestionInfo", children);
    parent.insert("haschild", 1);
    return parent;
}

// The plans of the one-to-one demo lesson: a new-style plan with a learning
// target and questions of every type, old-style courseware, an unstructured
// plan and a video.
QJsonArray demoPlans(const QString &host)
{
    // Pages are absolute addresses on host, so the plans can be built only once the server's
    // address is known.
    const QString base = QStringLiteral("http://%1/demo/courseware/").arg(host);
    const QJsonArray pictures { base + "1.png", base + "2.png", base + "3.png" };
    // Item types 0, 1 and 2 are the target, the exercises and the review; only the last two carry
    // questions.
    const QJsonObject target { { "itemId", 8001 }, { "itemName", "学习目标" }, { "itemType", 0 }, { "orderNo", 1 },
        { "questionInfos", QJsonArray() },
        { "resourceContents",
            QJsonArray { QJsonObject { { "resourceId", "r8001" }, { "content", "<p>认识几分之一</p>" } },
                QJsonObject { { "resourceId", "r8002" }, { "content", "<p>会比较分数的大小</p>" } },
                QJsonObject { { "resourceId", "r8003" }, { "content", "<p>用分数描述生活</p>" } } } } };
    // Covers question types 1 to 6 once each; 9006 holds the two children 9106 and 9107.
    const QJsonArray exercises { question(9001, 1, "把一个苹果平均分成2份，每份是它的（ ）", QJsonArray { "A" }),
        question(9002, 2, "下面哪些分数等于二分之一？", QJsonArray { "A", "C" }),
        question(9003, 3, "四分之一比三分之一大。", QJsonArray { "错" }),
        question(9004, 4, "涂色表示四分之三。", QJsonArray { "见图" }),
        question(9005, 5, "说一说你是怎样比较的。", QJsonArray { "分子相同，分母大的分数小" }),
        withChildren(question(9006, 6, "看图回答问题。", QJsonArray()),
            QJsonArray { question(9106, 1, "涂色部分是几分之几？", QJsonArray { "B" }),
                question(9107, 5, "画图表示八分之三。", QJsonArray { "见图" }) }) };
    const QJsonObject practice { { "itemId", 8002 }, { "itemName", "课堂练习" }, { "itemType", 1 }, { "orderNo", 2 },
        { "questionInfos", exercises }, { "resourceContents", QJsonArray() } };
    const QJsonObject review { { "itemId", 8003 }, { "itemName", "课后巩固" }, { "itemType", 2 }, { "orderNo", 3 },
        { "questionInfos",
            QJsonArray { withChildren(question(9008, 6, "读一读，填一填。", QJsonArray()),
                QJsonArray { question(9108, 3, "二分之一读作“二分之一”。", QJsonArray { "对" }) }) } },
        { "resourceContents", QJsonArray() } };

    // planId and planType are copied into planInfo too, because findQuestion and the mark handler
    // match on planInfo.planId rather than on the outer id.
    const auto plan = [](int id, int type, const QString &name, const QString &desc, const QJsonObject &info) {
        QJsonObject planInfo = info;
        planInfo.insert("planId", id);
        planInfo.insert("planType", type);
        return QJsonObject { { "id", id }, { "planName", name }, { "createName", "王老师" }, { "planDesc", desc },
            { "planType", type }, { "planInfo", planInfo } };
    };
    // Only plan 7001 has items, so its questions are the only ones that can be found or marked;
    // 7002 and 7003 carry pictures and 7004 carries nothing.
    return QJsonArray { plan(7001, 1, "分数的初步认识", "新讲义",
                            QJsonObject { { "items", QJsonArray { target, practice, review } } }),
        plan(7002, 2, "分数课件", "课件", QJsonObject { { "lessonDoc", QJsonObject { { "images", pictures } } } }),
        plan(7003, 100, "分数练习册", "非结构化讲义",
            QJsonObject {
                { "lessonDoc", QJsonObject { { "images", QJsonArray { base + "3.png", base + "1.png" } } } } }),
        plan(7004, 3, "分数动画", "视频", QJsonObject()) };
}

// A stroke around a circle's arc: centre (cx, cy), radius r, in board fractions.
QString arc(double cx, double cy, double r, double from, double to, unsigned rgb)
{
    QList<QPointF> points;
    // 25 points, i from 0 to 24 inclusive, spaced evenly from the start angle to the end angle.
    for (int i = 0; i <= 24; ++i) {
        const double a = from + (to - from) * i / 24.0;
        points << QPointF(cx + r * qCos(a), cy + r * qSin(a) * 16 / 9); // round on a 16:9 board
    }
    // Every demo stroke uses this same width value, as line and generatedBoard do.
    return KeBoardFormat::trail(points, 0.003906, rgb, false);
}

QString line(double x1, double y1, double x2, double y2, unsigned rgb)
{
    // A straight stroke sent as three points: the two ends and their midpoint.
    return KeBoardFormat::trail(
        { QPointF(x1, y1), QPointF((x1 + x2) / 2, (y1 + y2) / 2), QPointF(x2, y2) }, 0.003906, rgb, false);
}

// A generated board of n commands: strokes, some undos and page inserts.
QByteArray generatedBoard(int n)
{
    // Generated boards carry the same version header as the demo boards of the newer client.
    QByteArray out("version:3.10.19\n");
    // Reserves an estimate of 420 bytes a line; the array still grows if the lines run longer.
    out.reserve(n * 420);
    for (int i = 0; i < n; ++i) {
        QString body;
        // Every 50th command (i = 49, 99, ...) inserts a page. This check comes first, so i = 99,
        // which also fits the undo rule, stays an insert. For n = 10000 that gives 200 inserts,
        // 400 undos and 9400 strokes.
        if (i % 50 == 49) {
            body = QStringLiteral("{\"domain\":\"page\",\"command\":\"insert\",\"content\":{\"page\":\"0\"}}");
        } else if (i % 20 == 19) {
            body = QStringLiteral("{\"domain\":\"draw\",\"command\":\"undo\",\"content\":{\"pageIndex\":\"0\"}}");
        } else {
            // Twelve points a stroke: x starts at (i % 100) / 100 and steps by 0.001, and y is (k
            // * 7 % 100) / 100. So i = 5 runs from (0.05, 0) to (0.061, 0.77).
            QList<QPointF> points;
            for (int k = 0; k < 12; ++k)
                points << QPointF((i % 100) / 100.0 + k * 0.001, (k * 7 % 100) / 100.0);
            body = KeBoardFormat::trail(points, 0.003906, 0x112233, false);
        }
        // Each line is the sender prefix, the JSON command and a newline.
        out += kSender + body.toUtf8() + '\n';
    }
    return out;
}

} // namespace

// Routes are added to the server's HTTP instance when the service is constructed.
ClassroomContentService::ClassroomContentService(SandboxServer &server)
    : m_server(server)
{
    registerRoutes();
}

QByteArray ClassroomContentService::recordedBoard(long long lessonId, const QString &host)
{
    // The large lessons are checked first. They are generated anew on each call and carry no
    // courseware command.
    if (lessonId == kLarge10kLesson)
        return generatedBoard(10000);
    if (lessonId == kLarge50kLesson)
        return generatedBoard(50000);
    // Any other non-demo id, including 0 from a missing field, yields an empty board.
    if (!isDemoLesson(lessonId))
        return QByteArray();

    // The teacher opened the courseware and worked the first page: a circle
    // cut in halves and quarters, one quarter hatched, and a fraction written.
    const QString base = QStringLiteral("http://%1/demo/courseware/").arg(host);
    // The small-class lesson names document 0; the others name 7002, the id of the courseware
    // plan.
    const QString docId = lessonId == kSmallClassLesson ? QStringLiteral("0") : QStringLiteral("7002");
    QStringList commands;
    // The first command opens the courseware at page 1 with the three demo pictures, before any
    // stroke is drawn.
    commands << QStringLiteral("{\"domain\":\"draw\",\"command\":\"courware\",\"content\":{\"docId\":\"%1\","
                               "\"pageIndex\":\"1\",\"urls\":[\"%2\",\"%3\",\"%4\"]}}")
                    .arg(docId, base + "1.png", base + "2.png", base + "3.png");
    // The arc runs from 0 to 2.1π, a twentieth of a turn past the full circle, so its ends
    // overlap.
    commands << arc(0.30, 0.45, 0.12, 0, 2.1 * M_PI, 0xd0312d);
    // Horizontal diameter: centre x 0.30, plus or minus the radius 0.12.
    commands << line(0.18, 0.45, 0.42, 0.45, 0xd0312d);
    commands << line(0.30, 0.258, 0.30, 0.642, 0xd0312d);
    for (int k = 0; k < 6; ++k)
        commands << line(0.31 + k * 0.018, 0.46, 0.31 + k * 0.018, 0.62 - k * 0.02, 0x1f6fd1);
    // The fraction one over four, with a note of what was said.
    commands << line(0.50, 0.22, 0.50, 0.30, 0x222222);
    // Adds a note by text replacement in the stroke's JSON. If the trail holds no exact
    // "type":"pencil" text, the stroke goes out without a note. The backslashes keep the quotes
    // around 1/4 escaped inside the JSON string.
    commands << line(0.465, 0.335, 0.535, 0.335, 0x222222)
                    .replace(QLatin1String("\"type\":\"pencil\""),
                        QStringLiteral("\"type\":\"pencil\",\"note\":\"四分之一 \\\"1/4\\\"\""));
    // The line after the comment draws the 1 and the next one draws the bar; these three strokes
    // draw the 4 below it.
    commands << line(0.515, 0.36, 0.475, 0.42, 0x222222);
    commands << line(0.475, 0.42, 0.535, 0.42, 0x222222);
    commands << line(0.515, 0.36, 0.515, 0.46, 0x222222);

    // The old-layout lesson gets the older version header over the same commands; every other demo
    // lesson gets 3.10.19, as the generated boards do.
    QByteArray out(lessonId == kOldLayoutLesson ? "version:2.3.2\n" : "version:3.10.19\n");
    for (const QString &c : commands)
        out += kSender + c.toUtf8() + '\n';
    return out;
}

QByteArray ClassroomContentService::coursewarePicture(int n)
{
    // A page of the fraction lesson: squared paper with a coloured shape.
    QImage image(1280, 800, QImage::Format_RGB32);
    // n must be at least 1. Pages 1, 2 and 3 each get their own paper and fill colour, and a
    // fourth would repeat the first.
    const QColor paper[] = { QColor("#fffdf5"), QColor("#f4fbff"), QColor("#f8fff4") };
    image.fill(paper[(n - 1) % 3]);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor("#dfe7ef"), 1));
    for (int x = 0; x < image.width(); x += 40)
        p.drawLine(x, 0, x, image.height());
    for (int y = 0; y < image.height(); y += 40)
        p.drawLine(0, y, image.width(), y);
    p.setPen(QPen(QColor("#3a4a5c"), 4));
    p.setBrush(QColor("#ffe08a"));
    // Header band across the top of the page.
    p.drawRect(60, 40, 1160, 60);
    const QColor fills[] = { QColor("#8fd3a8"), QColor("#f6a6a6"), QColor("#9fc2f0") };
    p.setBrush(fills[(n - 1) % 3]);
    // A 400 by 400 shape at the right, split in half by the vertical line; from page 2 on, a
    // horizontal line splits it into quarters.
    p.drawRoundedRect(780, 220, 400, 400, 24, 24);
    p.setBrush(Qt::NoBrush);
    p.drawLine(980, 220, 980, 620);
    if (n > 1)
        p.drawLine(780, 420, 1180, 420);
    // The painter must be ended before the image is encoded.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoded into memory through a QBuffer; no file is written.
    image.save(&buffer, "PNG");
    return png;
}

QJsonArray &ClassroomContentService::plans()
{
    // The pictures are addressed on the port the server took, known once it runs.
    if (m_plans.isEmpty())
        m_plans = demoPlans(QString::fromStdString(m_server.host()));
    // Returns a reference into the member, valid only while the caller holds m_mutex. Once built,
    // the array is never emptied, so later calls get the marked plans rather than a rebuilt set.
    return m_plans;
}

void ClassroomContentService::record(const std::string &path, const SandboxSigning::Fields &fields)
{
    // Every admitted request is appended, so repeats are kept in their order of arrival.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received[path].push_back(fields);
}

std::vector<SandboxSigning::Fields> ClassroomContentService::received(const std::string &path) const
{
    // Returns a copy taken under the lock, so callers can walk it while handlers keep recording;
    // an unseen path gives an empty vector.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_received.find(path);
    return it == m_received.end() ? std::vector<SandboxSigning::Fields>() : it->second;
}

int ClassroomContentService::requestCount(const std::string &path) const
{
    // Counts by copying the whole list through received.
    return int(received(path).size());
}

void ClassroomContentService::registerRoutes()
{
    httplib::Server &http = m_server.http();
    using Req = const httplib::Request &;
    using Res = httplib::Response &;

    // A signed request of the classroom with a known token, recorded.
    const auto admit = [this](Req req, Res res, SandboxSigning::Fields *f) {
        // On refusal the handler returns at once, writing nothing further itself.
        if (!m_server.admitStudent(req, res, f))
            return false;
        // Fields are recorded only after admission, so refused requests never appear in received.
        record(req.path, *f);
        return true;
    };

    http.Post("/v2.4/lesson/getTrailUrl", [this, admit](Req req, Res res) {
        SandboxSigning::Fields f;
        if (!admit(req, res, &f))
            return;
        // A missing or non-numeric lessonId parses to 0 and takes the failure branch.
        const long long lessonId = std::atoll(field(f, "lessonId").c_str());
        // NoBoard is checked only here; the board download below still serves a board if it is
        // asked for directly.
        if (!isDemoLesson(lessonId) || m_trailMode == TrailMode::NoBoard) {
            reply(res, failure("没有板书记录"));
            return;
        }
        reply(res,
            success(QStringLiteral("http://%1/demo/trail/%2.txt")
                        .arg(QString::fromStdString(m_server.host()))
                        .arg(lessonId)));
    });

    http.Get(R"(/demo/trail/(\d+)\.txt)", [this](Req req, Res res) {
        const long long lessonId = std::atoll(std::string(req.matches[1]).c_str());
        QByteArray board;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Each board is built once per lesson id under m_mutex and then cached, including the
            // empty board of an unknown id. So the 50 000-command board is generated only on its
            // first request.
            auto it = m_boards.find(lessonId);
            if (it == m_boards.end())
                it = m_boards.emplace(lessonId, recordedBoard(lessonId, QString::fromStdString(m_server.host()))).first;
            // Copied out so the lock is released before any stall or send.
            board = it->second;
        }
        const std::string bytes = board.toStdString();
        // The mode is read once per request, after the board is ready, so a change takes effect
        // from the next request.
        switch (m_trailMode.load()) {
        case TrailMode::Stall:
            // Stall only delays: after sleeping m_stallMs, 20 000 ms unless set, the board is sent
            // whole.
            std::this_thread::sleep_for(std::chrono::milliseconds(m_stallMs.load()));
            break;
        case TrailMode::Truncated:
            // Announces the whole length, sends half, then drops the connection.
            res.set_content_provider(
                bytes.size(), "text/plain;charset=UTF-8", [bytes](size_t offset, size_t, httplib::DataSink &sink) {
                    // The first call, at offset 0, writes the first half. The next call sees the
                    // offset at half and returns false, which ends the send. A 1001-byte board
                    // announces 1001 bytes and sends 500.
                    if (offset >= bytes.size() / 2)
                        return false;
                    sink.write(bytes.data(), bytes.size() / 2);
                    return true;
                });
            return;
        default:
            break;
        }
        // Normal and NoBoard send the whole board.
        res.set_content(bytes, "text/plain;charset=UTF-8");
    });

    http.Get("/demo/head.png", [](Req, Res res) {
        // Read from the Qt resources; a missing resource gives 404 with an empty body.
        QFile file(QStringLiteral(":/demo/head.png"));
        if (!file.open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        const QByteArray png = file.readAll();
        res.set_content(png.constData(), size_t(png.size()), "image/png");
    });

    http.Get(R"(/demo/courseware/(\d+)\.png)", [](Req req, Res res) {
        const int n = std::atoi(std::string(req.matches[1]).c_str());
        // Only pages 1 to 3 exist, and the picture is rendered anew on every request.
        if (n < 1 || n > 3) {
            res.status = 404;
            return;
        }
        const QByteArray png = coursewarePicture(n);
        res.set_content(png.constData(), size_t(png.size()), "image/png");
    });

    http.Post("/v2.4/api/lessonPlan/getLessonList", [this, admit](Req req, Res res) {
        SandboxSigning::Fields f;
        if (!admit(req, res, &f))
            return;
        // Takes one empty reply off the counter atomically. A failed exchange reloads empty and
        // tries again, and the loop stops when the counter is seen at 0. With n = 2, the first two
        // admitted requests get an empty body and the third gets the plans.
        int empty = m_emptyPlanReplies.load();
        while (empty > 0 && !m_emptyPlanReplies.compare_exchange_weak(empty, empty - 1)) { }
        if (empty > 0) {
            // Sends an empty body, not even a JSON envelope.
            res.set_content("", kJson);
            return;
        }
        // plans() needs the lock held.
        std::lock_guard<std::mutex> lock(m_mutex);
        reply(res, success(plans()));
    });

    http.Post("/api/lessonPlan/getErrorReasons", [admit](Req req, Res res) {
        SandboxSigning::Fields f;
        if (!admit(req, res, &f))
            return;
        reply(res,
            success(QJsonArray { QJsonObject { { "id", 1 }, { "name", "计算错误" } },
                QJsonObject { { "id", 2 }, { "name", "审题不清" } },
                QJsonObject { { "id", 3 }, { "name", "概念不清" } } }));
    });

    // The stored question of a plan, and where it sits.
    const auto findQuestion
        = [this](const QString &planId, const QString &itemId, const QString &questionId, QJsonObject *out) {
              // Plans match on the string of planInfo.planId, e.g. "7001"; an empty itemId matches
              // every item.
              for (const QJsonValue &p : plans()) {
                  const QJsonObject info = p.toObject().value("planInfo").toObject();
                  if (QString::number(info.value("planId").toInt()) != planId)
                      continue;
                  for (const QJsonValue &item : info.value("items").toArray()) {
                      if (!itemId.isEmpty() && QString::number(item.toObject().value("itemId").toInt()) != itemId)
                          continue;
                      // Only top-level questionInfos are searched, so children such as 9106 are
                      // never found.
                      for (const QJsonValue &q : item.toObject().value("questionInfos").toArray()) {
                          if (q.toObject().value("id").toString() == questionId) {
                              *out = q.toObject();
                              return true;
                          }
                      }
                  }
              }
              return false;
          };

    http.Post("/api/lessonPlan/findQuestionDetailById", [this, admit, findQuestion](Req req, Res res) {
        SandboxSigning::Fields f;
        if (!admit(req, res, &f))
            return;
        // The lock covers the findQuestion call, which reads plans().
        std::lock_guard<std::mutex> lock(m_mutex);
        QJsonObject q;
        if (!findQuestion(qfield(f, "planId"), qfield(f, "itemId"), qfield(f, "questionId"), &q)) {
            reply(res, failure("题目不存在"));
            return;
        }
        // The student's work as handed in: the first option, right when the
        // answer begins with it.
        q.insert("studentAnswer", "A");
        const QJsonArray answer = q.value("answer").toArray();
        // The answer counts as right only when its first entry is A. So 9001 [A] and 9002 [A, C]
        // score 5, while 9003 [错] and 9006, with an empty answer, score 0.
        const bool right = !answer.isEmpty() && answer.at(0).toString() == QLatin1String("A");
        q.insert("isRight", right ? 1 : 0);
        q.insert("score", right ? 5 : 0);
        // The student's answer and score are set on the copy only; the stored plan keeps its own.
        reply(res, success(q));
    });

    // Marks change the stored question; the answer is the question as held now.
    http.Post("/api/lessonPlan/saveTeacherComment", [this, admit](Req req, Res res) {
        SandboxSigning::Fields f;
        if (!admit(req, res, &f))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        const QString questionId = qfield(f, "questionId");
        const QString childId = qfield(f, "childQuestionId");
        // Copies the marking fields onto a question. questionStatus and score are parsed, a
        // missing one becoming 0; the rest stay strings, empty when absent.
        const auto mark = [&f](QJsonObject q) {
            q.insert("status", qfield(f, "questionStatus").toInt());
            q.insert("studentScore", qfield(f, "score").toDouble());
            q.insert("errorType", qfield(f, "errorType"));
            q.insert("errorName", qfield(f, "errorName"));
            q.insert("remarkUrl", qfield(f, "remarkUrl"));
            q.insert("remarkTime", qfield(f, "remarkTime"));
            return q;
        };
        // held stays empty unless a top-level question with this id is found in the named plan.
        QJsonObject held;
        QJsonArray &all = plans();
        for (int p = 0; p < all.size(); ++p) {
            QJsonObject plan = all.at(p).toObject();
            QJsonObject info = plan.value("planInfo").toObject();
            if (QString::number(info.value("planId").toInt()) != qfield(f, "planId"))
                continue;
            QJsonArray items = info.value("items").toArray();
            for (int i = 0; i < items.size(); ++i) {
                QJsonObject item = items.at(i).toObject();
                QJsonArray questions = item.value("questionInfos").toArray();
                for (int k = 0; k < questions.size(); ++k) {
                    QJsonObject q = questions.at(k).toObject();
                    if (q.value("id").toString() != questionId)
                        continue;
                    // Without a child id the parent itself is marked. With one, only the matching
                    // children are marked, and the parent is stored and answered with its children
                    // replaced.
                    if (childId.isEmpty()) {
                        q = mark(q);
                    } else {
                        QJsonArray children = q.value("childQuestionInfo").toArray();
                        for (int c = 0; c < children.size(); ++c) {
                            if (children.at(c).toObject().value("id").toString() == childId)
                                children.replace(c, mark(children.at(c).toObject()));
                        }
                        q.insert("childQuestionInfo", children);
                    }
                    held = q;
                    // QJsonArray and QJsonObject give copies, so each changed level is written
                    // back into its parent: question into item, item into plan info, plan info
                    // into plan, plan into m_plans. Without these steps the mark would be lost.
                    questions.replace(k, q);
                    item.insert("questionInfos", questions);
                    items.replace(i, item);
                    info.insert("items", items);
                    plan.insert("planInfo", info);
                    // The loops go on after a match, so a question id repeated in another item of
                    // the same plan is marked too, and held ends as the last one.
                    all.replace(p, plan);
                }
            }
        }
        if (held.isEmpty()) {
            reply(res, failure("题目不存在"));
            return;
        }
        // With the switch on, the reply has no data key at all; the mark is stored either way.
        if (m_commentWithoutData)
            reply(res, QJsonObject { { "result", "success" }, { "message", "SUCCESS" } });
        else
            reply(res, success(held));
    });

    // Saves that are kept as received and only acknowledged.
    for (const char *path : { "/api/lessonPlan/saveBaseImage", "/api/lesson-plan/classwork/saveTeacherTrajectory",
             "/api/lesson-plan/classwork/getLessonPlanQuestionInfo", "/lessonListInfo/getLessonInfoStatus" }) {
        // Each path gets its own handler; admission records the fields, and a refused request gets
        // nothing more from here.
        http.Post(path, [admit](Req req, Res res) {
            SandboxSigning::Fields f;
            if (admit(req, res, &f))
                reply(res, success(QJsonObject()));
        });
    }

    // Always answers with courseware page 1, whatever was sent.
    http.Post("/api/lesson/montage/image", [this, admit](Req req, Res res) {
        SandboxSigning::Fields f;
        if (admit(req, res, &f))
            reply(res,
                success(
                    QStringLiteral("http://%1/demo/courseware/1.png").arg(QString::fromStdString(m_server.host()))));
    });

    // The video address is host-relative, unlike the other addresses in this service.
    http.Post("/api/lessonPlan/getLessonPlanUrl", [admit](Req req, Res res) {
        SandboxSigning::Fields f;
        if (admit(req, res, &f))
            reply(res, success(QJsonArray { QJsonObject { { "name", "分数动画" }, { "url", "/demo/video/1.mp4" } } }));
    });

    // The student's answer is sent without a signature; the token must be known.
    http.Post("/api/lesson-plan/classwork/saveStudentAnswer", [this](Req req, Res res) {
        // Fields are read straight from the request with no signature check; only the token is
        // tested.
        const SandboxSigning::Fields f = SandboxServer::fields(req);
        // The token must belong to a known student; a missing token is read as an empty string.
        if (m_server.accounts().ownerOf(field(f, "token")).empty()) {
            reply(res, failure("token已失效，请重新登录"));
            return;
        }
        // Recorded only after the token check passes, so refused answers never appear in received.
        record(req.path, f);
        reply(res, success(QJsonObject()));
    });
}
