#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The pure rules of the schedule queries: request bodies and the shaping of
// the answers for the lesson pages.
namespace KeLessonSchedule {

// Day rows: items whose lessonTime is "start-end" get startTime, endTime and
// lessonDateShowText on the given day ("yyyy-MM-dd"); others pass unchanged.
QJsonArray shapeDayItems(const QJsonArray &items, const QString &day);

// The dates ("yyyy-MM-dd") of the lessons of a live-room timetable answer,
// one per lesson, in answer order.
QJsonArray timetableDates(const QJsonArray &lessons);

QString timetableBody(const QString &startDate, const QString &endDate);
QString courseListBody(
    const QString &startDay, const QString &endDay, int opationType, int pageNum, int pageSize, const QString &roomId);

} // namespace KeLessonSchedule
