/*
 * Serves the sandbox student's lessons, small-group lessons and reminders over HTTP. The
 * constructor builds a fixed set of each relative to the given time, then registers POST routes
 * that filter, sort and page them. Student routes take signed form fields through
 * SandboxServer::admitStudent and answer with result/success/message/data objects. The
 * group-lesson routes check a token header instead and answer with code/message/data. m_mutex
 * guards the three vectors; takeLeave, finishLesson and markEvaluated change a stored lesson so
 * that the next query shows the change.
 */
#include "lessonservice.h"

#include "accountservice.h"
#include "sandboxserver.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

// Content type set on every reply this file builds.
const char kJson[] = "application/json;charset=UTF-8";
// Shared by the lesson and group-lesson start/end strings and by parsing the group routes'
// startDate/endDate, so replies and queries use one format.
const char kTime[] = "yyyy-MM-dd HH:mm:ss";

// Serializes the body in compact form and sets it as the response content with the JSON content
// type.
void reply(httplib::Response &res, const QJsonObject &body)
{
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), kJson);
}

// A missing key gives a null QString, which the callers treat as empty: emptiness checks skip the
// filter, toInt gives 0 and QDate::fromString gives an invalid date.
QString field(const SandboxSigning::Fields &f, const char *key)
{
    const auto it = f.find(key);
    return it == f.end() ? QString() : QString::fromStdString(it->second);
}

// Both lists are indexed by subject modulo their size, so a subject index pairs a subject with the
// teacher at the same position; for example, index 7 picks entry 2 of each.
const QStringList kSubjects { "数学", "英语", "物理", "化学", "语文" };
const QStringList kTeachers { "王老师", "李老师", "张老师", "赵老师", "刘老师" };

// Page `page` (from 1) of `size` entries.
QJsonArray pageOf(const QJsonArray &all, int page, int size)
{
    QJsonArray out;
    // Indices run from (page-1)*size up to but not including page*size, within the array. Page 2
    // of size 10 takes entries 10 to 19, and a page past the end gives an empty array. The i >= 0
    // test stops a page of 0 or less from reading before the start.
    for (int i = (page - 1) * size; i >= 0 && i < all.size() && i < page * size; ++i)
        out.append(all.at(i));
    return out;
}

QJsonObject toJson(const LessonService::Lesson &l, const QDateTime &now)
{
    // The end is derived from the start, so a lesson at 23:30 lasting 60 minutes ends at 00:30 the
    // next day and lessonTime reads "23:30-00:30".
    const QDateTime end = l.start.addSecs(l.minutes * 60);
    // remaining is the number of seconds from now to the start, and it goes negative once the
    // lesson has begun. beforeSecond, afterSecond and courseHours are the same for every lesson.
    return QJsonObject { { "lessonId", l.lessonId }, { "roomId", l.roomId }, { "lessonType", l.lessonType },
        { "lessonStatus", l.lessonStatus }, { "lessonTime", l.start.toString("HH:mm") + "-" + end.toString("HH:mm") },
        { "startTime", l.start.toString(kTime) }, { "endTime", end.toString(kTime) },
        { "lessonDateShowText", l.start.toString("yyyy-MM-dd HH:mm") + "~" + end.toString("HH:mm") },
        { "beforeSecond", 1800 }, { "afterSecond", 1800 }, { "remaining", now.secsTo(l.start) },
        { "lessonSecondCount", l.minutes * 60 }, { "hasRecord", l.hasRecord }, { "hasReport", l.hasReport },
        { "processingMethord", l.processingMethord }, { "subjectName", l.subjectName },
        { "teacherName", l.teacherName }, { "courseHours", "1.0" }, { "isEvaluation", l.isEvaluation } };
}

} // namespace

// Builds every record before registering the routes, so no request sees a half-filled list.
LessonService::LessonService(SandboxServer &server, const QDateTime &now)
    : m_server(server)
{
    // dayStart and dayLast bound the lessons placed relative to now. Because dayLast is 23:00, a
    // clamped lesson starts no later than 23:00.
    const QDate today = now.date();
    const QDateTime dayStart(today, QTime(0, 0));
    const QDateTime dayLast(today, QTime(23, 0));
    // Ids are consecutive in creation order, starting here.
    qint64 nextId = 880001;
    // Today's lessons keep to today, whatever the hour.
    auto todayAt = [&](qint64 secsFromNow) {
        // Offsets from now, drops the seconds, then clamps the result into today. At 01:00 an
        // offset of -3 hours gives 22:00 the day before and is clamped to 00:00. At 22:30 an
        // offset of +3 hours gives 01:30 the next day and is clamped to 23:00.
        QDateTime t = now.addSecs(secsFromNow);
        t.setTime(QTime(t.time().hour(), t.time().minute()));
        return std::clamp(t, dayStart, dayLast);
    };
    // Appends the lesson and returns a reference to the stored element so the caller can adjust
    // fields. That reference holds only until the next append, which may move the vector's
    // storage.
    auto add = [&](QDateTime start, int minutes, int type, int status, int subject, int hasRecord = 0) -> Lesson & {
        Lesson l;
        l.lessonId = nextId++;
        l.roomId = QStringLiteral("room-%1").arg(l.lessonId);
        l.lessonType = type;
        l.lessonStatus = status;
        l.start = start;
        l.minutes = minutes;
        l.subjectName = kSubjects.value(subject % kSubjects.size());
        l.teacherName = kTeachers.value(subject % kTeachers.size());
        l.hasRecord = hasRecord;
        m_lessons.append(l);
        return m_lessons.last();
    };

    // A fixed 07:00 lesson of 30 minutes, whatever the hour of now, with its own subject name.
    add(QDateTime(today, QTime(7, 0)), 30, 10, 0, 0).subjectName = QStringLiteral("演示");
    // Status 1 with a recording and a report, and processingMethord set to 0 where the default is
    // 1.
    Lesson &recorded = add(todayAt(-3 * 3600), 60, 10, 1, 0, 1); // ended, recorded for the one-to-one player
    recorded.hasReport = 1;
    recorded.processingMethord = 0;
    add(todayAt(-2 * 3600), 45, 10, 1, 1, 0); // ended, recording not ready
    add(todayAt(-10 * 60), 60, 10, 0, 2); // in progress
    add(todayAt(20 * 60), 60, 10, 0, 3); // enterable soon
    add(todayAt(3 * 3600), 60, 10, 0, 4); // later today
    // Type 2, ended, with isEvaluation left at 0 so it awaits evaluation until markEvaluated is
    // called.
    add(todayAt(-90 * 60), 30, 2, 1, 0, 1).isEvaluation = 0; // Q&A awaiting evaluation
    add(todayAt(5 * 3600), 60, 10, 2, 1); // leave taken
    add(todayAt(-5 * 3600), 60, 10, 4, 2); // absent
    add(todayAt(6 * 3600), 45, 11, 0, 3).subjectName = QStringLiteral("学习规划");
    add(todayAt(-4 * 3600), 120, 12, 13, 4, 1); // study room, ended
    // Both names are overwritten before the next add, while the reference is still valid.
    Lesson &longNames = add(todayAt(7 * 3600), 90, 10, 0, 1); // names longer than any row
    longNames.subjectName = QStringLiteral("数学思维拓展与综合能力提升专项训练营（寒假特别班·第二期）");
    longNames.teacherName = QStringLiteral("欧阳司马诸葛上官慕容老师（教研组长、特级教师）");
    // Not passed through todayAt, so it is not clamped to 23:00 and runs past midnight.
    add(QDateTime(today, QTime(23, 30)), 60, 10, 0, 0); // crosses midnight
    // Uses last() because no reference was kept from the add on the line above.
    m_lessons.last().processingMethord = 0;

    // Covers the 45 days on either side of today. It skips today and keeps a day only when its
    // offset is a multiple of 3 or it is a Saturday (dayOfWeek 6). C++ keeps the sign of a
    // remainder, so -7 % 3 is -1 and that day is kept only if it is a Saturday.
    for (int offset = -45; offset <= 45; ++offset) {
        const QDate day = today.addDays(offset);
        if (offset == 0 || (offset % 3 != 0 && day.dayOfWeek() != 6))
            continue;
        const bool past = offset < 0;
        const int subject = qAbs(offset) % 5;
        // Past lessons are status 1, except that a multiple of 9 gives 4 and, failing that, a
        // multiple of 7 gives 3. For example, -18 gives 4, -21 gives 3 and -6 gives 1. Future
        // lessons are status 0.
        int status = past ? 1 : 0;
        if (past && offset % 9 == 0)
            status = 4;
        else if (past && offset % 7 == 0)
            status = 3;
        // An evening lesson at 19:00. Past lessons on even offsets carry a recording, so -6 has
        // one and -3 does not.
        add(QDateTime(day, QTime(19, 0)), 60, 10, status, subject, past && offset % 2 == 0 ? 1 : 0);
        // Saturdays also get a 90-minute lesson at 10:00, with the next subject. It is type 2 when
        // the offset is a multiple of 4 and type 10 otherwise.
        if (day.dayOfWeek() == 6)
            add(QDateTime(day, QTime(10, 0)), 90, offset % 4 == 0 ? 2 : 10, past ? 1 : 0, subject + 1, past ? 1 : 0);
    }

    // Makes one group lesson every second day from -20 to +20, 21 in all, at 16:00 with the
    // struct's default length. Room ids run from mini-7000 at offset -20 to mini-7040 at +20. The
    // course name alternates with offset % 4.
    for (int offset = -20; offset <= 20; offset += 2) {
        GroupLesson g;
        g.roomId = QStringLiteral("mini-%1").arg(7000 + offset + 20);
        g.courseName = offset % 4 == 0 ? QStringLiteral("小组课·数学思维") : QStringLiteral("小组课·英语阅读");
        g.teacherName = kTeachers.value(qAbs(offset) % kTeachers.size());
        g.start = QDateTime(today.addDays(offset), QTime(16, 0));
        m_groupLessons.append(g);
    }

    // Makes 14 reminders for the first lessons, wrapping modulo the lesson count. The first 5 are
    // unread (status 0), every third is type 2, and each remindTime is one hour earlier than the
    // one before, in milliseconds since the epoch.
    for (int i = 0; i < 14; ++i) {
        const Lesson &l = m_lessons.at(i % m_lessons.size());
        Remind r;
        r.remindId = 9001 + i;
        r.lessonId = l.lessonId;
        r.remindStatus = i < 5 ? 0 : 1;
        r.remindType = i % 3 == 0 ? 2 : 1;
        r.content = QStringLiteral("您的%1课(%2)将于%3开始，请提前十分钟进入教室")
                        .arg(l.subjectName)
                        .arg(l.lessonId)
                        .arg(l.start.toString(QStringLiteral("MM月dd日 HH:mm")));
        r.remindTime = now.addSecs(-3600 * i).toMSecsSinceEpoch();
        m_reminds.append(r);
    }
    registerRoutes();
}

QVector<LessonService::Lesson> LessonService::lessons() const
{
    // Returns a copy made under the lock, so callers iterate it without holding the mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lessons;
}

QVector<LessonService::GroupLesson> LessonService::groupLessons() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_groupLessons;
}

// Status 2 is the leave status the list routes report.
bool LessonService::takeLeave(qint64 lessonId)
{
    return settleOpenLesson(lessonId, 2);
}

// Only the first lesson with the id is touched. It returns true whenever the id exists, even if
// the lesson was not open and kept its status, so a second takeLeave also returns true.
bool LessonService::settleOpenLesson(qint64 lessonId, int status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Lesson &l : m_lessons) {
        if (l.lessonId != lessonId)
            continue;
        if (l.lessonStatus == 0)
            l.lessonStatus = status;
        return true;
    }
    return false;
}

// Status 1 is the ended status used for finished lessons throughout the seed data.
bool LessonService::finishLesson(qint64 lessonId)
{
    return settleOpenLesson(lessonId, 1);
}

// Sets the flag whatever the lesson's type or status, and returns false only for an unknown id.
bool LessonService::markEvaluated(qint64 lessonId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Lesson &l : m_lessons) {
        if (l.lessonId == lessonId) {
            l.isEvaluation = 1;
            return true;
        }
    }
    return false;
}

void LessonService::registerRoutes()
{
    // Each handler captures this, so this object has to outlive the handling of requests by the
    // server.
    httplib::Server &http = m_server.http();
    using Req = const httplib::Request &;
    using Res = httplib::Response &;

    // The list, and the day query of the schedule page: same path, same filters.
    http.Post("/v2.4/oneToMore/lesson/v2/studentLessonList", [this](Req req, Res res) {
        SandboxSigning::Fields f;
        if (!m_server.admitStudent(req, res, &f))
            return;
        const QDate from = QDate::fromString(field(f, "queryStartDate"), "yyyy-MM-dd");
        const QDate to = QDate::fromString(field(f, "queryEndDate"), "yyyy-MM-dd");
        const QString keywords = field(f, "keywords").trimmed();
        const QString subject = field(f, "querySubject");
        const QString status = field(f, "queryStatus");
        // pageIndex is at least 1. A missing or zero pageSize becomes 1, and anything above 100
        // becomes 100.
        const int pageIndex = std::max(1, field(f, "pageIndex").toInt());
        const int pageSize = std::clamp(field(f, "pageSize").toInt(), 1, 100);
        // A single valid day with no keywords is the schedule page's day query. Every other query
        // is the list.
        const bool dayQuery = from.isValid() && from == to && keywords.isEmpty();

        QVector<Lesson> hits;
        for (const Lesson &l : lessons()) {
            const QDate d = l.start.date();
            // Both bounds are inclusive, and an invalid date drops that bound.
            if ((from.isValid() && d < from) || (to.isValid() && d > to))
                continue;
            if (!subject.isEmpty() && l.subjectName != subject)
                continue;
            // Compared as decimal text, so "01" matches no status.
            if (!status.isEmpty() && QString::number(l.lessonStatus) != status)
                continue;
            // A keyword is a substring of the lesson id, the subject name or the teacher name; any
            // one match keeps the lesson.
            if (!keywords.isEmpty() && !QString::number(l.lessonId).contains(keywords)
                && !l.subjectName.contains(keywords) && !l.teacherName.contains(keywords))
                continue;
            hits.append(l);
        }
        // The day query lists lessons earliest first, while the list shows the newest first.
        // std::sort does not keep the order of lessons with equal starts.
        std::sort(hits.begin(), hits.end(),
            [dayQuery](const Lesson &a, const Lesson &b) { return dayQuery ? a.start < b.start : a.start > b.start; });
        // Read once per request, so every item's remaining counts from the same instant.
        const QDateTime now = QDateTime::currentDateTime();
        QJsonArray all;
        for (const Lesson &l : hits)
            all.append(toJson(l, now));
        const QJsonArray items = pageOf(all, pageIndex, pageSize);
        // total counts all matching lessons before paging, so the client can work out the page
        // count.
        reply(res,
            QJsonObject { { "result", "success" }, { "success", true }, { "message", "" },
                { "data",
                    QJsonObject { { "items", items }, { "total", hits.size() }, { "pageIndex", pageIndex },
                        { "pageSize", pageSize } } } });
    });

    http.Post("/v2.4/oneToMore/lesson/studentLessonSchedule", [this](Req req, Res res) {
        SandboxSigning::Fields f;
        if (!m_server.admitStudent(req, res, &f))
            return;
        // Keeps the "yyyy-MM" prefix, so a full date selects its month. An empty queryMonth is a
        // prefix of every date and returns them all.
        const QString month = field(f, "queryMonth").left(7); // "yyyy-MM" of any date in it
        QStringList dates;
        for (const Lesson &l : lessons()) {
            const QString d = l.start.date().toString("yyyy-MM-dd");
            // Each date appears once. Sorting the "yyyy-MM-dd" strings puts them in calendar
            // order.
            if (d.startsWith(month) && !dates.contains(d))
                dates << d;
        }
        dates.sort();
        reply(res,
            QJsonObject { { "result", "success" }, { "success", true }, { "message", "" },
                { "data", QJsonArray::fromStringList(dates) } });
    });

    http.Post("/v2.4/lesson/getStuLessonSchedule", [this](Req req, Res res) {
        SandboxSigning::Fields f;
        if (!m_server.admitStudent(req, res, &f))
            return;
        // Takes the first 10 characters and turns slashes into dashes, so "yyyy/MM/dd HH:mm" is
        // also accepted. An unparsable date matches no lesson. Items keep the stored order, with
        // no paging.
        const QDate day = QDate::fromString(field(f, "queryDate").left(10).replace('/', '-'), "yyyy-MM-dd");
        const QDateTime now = QDateTime::currentDateTime();
        QJsonArray items;
        for (const Lesson &l : lessons())
            if (l.start.date() == day)
                items.append(toJson(l, now));
        reply(res,
            QJsonObject { { "result", "success" }, { "success", true }, { "message", "" },
                { "data", QJsonObject { { "items", items }, { "total", items.size() } } } });
    });

    // Small-group lessons on the live-room service: the STS token in a header.
    const auto groupLessons = [this](Req req, Res res, QDateTime *from, QDateTime *to, QJsonObject *body) {
        // A request without this header or with a different value gets 401 and the handler stops.
        const std::string token = req.get_header_value("corvana-ruz-token");
        if (token != kGroupToken) {
            res.status = 401;
            res.set_content(R"({"code":401,"message":"token invalid"})", kJson);
            return false;
        }
        *body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        *from = QDateTime::fromString(body->value("startDate").toString(), kTime);
        *to = QDateTime::fromString(body->value("endDate").toString(), kTime);
        return true;
    };
    const auto groupJson = [](const GroupLesson &g, const QDateTime &now) {
        const QDateTime end = g.start.addSecs(g.minutes * 60);
        // Status is 0 before the start, 1 until the end and 2 after it. A group lesson at 16:00
        // with the default 90 minutes is 1 at 17:00 and 2 from 17:30.
        const int status = now < g.start ? 0 : now < end ? 1 : 2;
        return QJsonObject { { "roomId", g.roomId }, { "courseName", g.courseName }, { "teacherName", g.teacherName },
            { "startTime", g.start.toString(kTime) }, { "endTime", end.toString(kTime) }, { "status", status } };
    };

    // Lists every group lesson whose start lies within the inclusive bounds, in stored order and
    // without paging.
    http.Post("/v1.0.0/openapi/token/app/timetable", [this, groupLessons, groupJson](Req req, Res res) {
        QDateTime from, to;
        QJsonObject body;
        if (!groupLessons(req, res, &from, &to, &body))
            return;
        const QDateTime now = QDateTime::currentDateTime();
        QJsonArray data;
        for (const GroupLesson &g : m_groupLessons)
            if ((!from.isValid() || g.start >= from) && (!to.isValid() || g.start <= to))
                data.append(groupJson(g, now));
        reply(res, QJsonObject { { "code", 0 }, { "message", "success" }, { "data", data } });
    });

    http.Post("/v1.0.0/openapi/token/app/courseList", [this, groupLessons, groupJson](Req req, Res res) {
        QDateTime from, to;
        QJsonObject body;
        if (!groupLessons(req, res, &from, &to, &body))
            return;
        const QDateTime now = QDateTime::currentDateTime();
        const QString roomId = body.value("roomId").toString();
        // pageNum defaults to 1 and pageSize to 10 when absent. pageSize is clamped to 1..100.
        const int pageNum = std::max(1, body.value("pageNum").toInt(1));
        const int pageSize = std::clamp(body.value("pageSize").toInt(10), 1, 100);
        QJsonArray hits;
        for (const GroupLesson &g : m_groupLessons) {
            if ((from.isValid() && g.start < from) || (to.isValid() && g.start > to))
                continue;
            if (!roomId.isEmpty() && g.roomId != roomId)
                continue;
            const QJsonObject item = groupJson(g, now);
            // The computed status is compared as text with the body's status read as a JSON
            // string, so the filter is to be sent as a string such as "1".
            if (body.contains("status")
                && QString::number(item.value("status").toInt()) != body.value("status").toString())
                continue;
            hits.append(item);
        }
        reply(res,
            QJsonObject { { "code", 0 }, { "message", "success" },
                { "data", QJsonObject { { "list", pageOf(hits, pageNum, pageSize) }, { "total", hits.size() } } } });
    });

    // Reminders: type 1 asks for the unread ones, type 2 for all; ten a page.
    http.Post("/v2.4/app/student/remind", [this](Req req, Res res) {
        SandboxSigning::Fields f;
        if (!m_server.admitStudent(req, res, &f))
            return;
        // Any type other than "1" lists all reminders. Pages are always 10 long.
        const bool unreadOnly = field(f, "type") == "1";
        const int page = std::max(1, field(f, "pageIndex").toInt());
        // The lock is held while the list is built, so a concurrent tag request cannot change
        // statuses halfway through.
        std::lock_guard<std::mutex> lock(m_mutex);
        QJsonArray hits;
        for (const Remind &r : m_reminds) {
            if (unreadOnly && r.remindStatus != 0)
                continue;
            hits.append(QJsonObject { { "remindId", r.remindId }, { "lessonId", r.lessonId },
                { "remindStatus", r.remindStatus }, { "remindType", r.remindType }, { "content", r.content },
                { "remindTime", r.remindTime } });
        }
        reply(res,
            QJsonObject { { "result", "success" }, { "message", "" },
                { "data", QJsonObject { { "remindList", pageOf(hits, page, 10) }, { "total", hits.size() } } } });
    });

    http.Post("/v2.4/app/student/remind/tag", [this](Req req, Res res) {
        SandboxSigning::Fields f;
        if (!m_server.admitStudent(req, res, &f))
            return;
        QSet<qint64> ids;
        // Ids are comma-separated, and empty parts are dropped. Duplicates collapse in the set,
        // and a part that is not a number becomes 0.
        for (const QString &id : field(f, "remindIds").split(',', Qt::SkipEmptyParts))
            ids.insert(id.toLongLong());
        std::lock_guard<std::mutex> lock(m_mutex);
        int marked = 0;
        for (Remind &r : m_reminds) {
            // Only unread reminders count toward marked, so tagging the same ids twice returns 0
            // the second time.
            if (ids.contains(r.remindId) && r.remindStatus == 0) {
                r.remindStatus = 1;
                ++marked;
            }
        }
        reply(res,
            QJsonObject {
                { "result", "success" }, { "message", "" }, { "data", QJsonObject { { "marked", marked } } } });
    });
}
