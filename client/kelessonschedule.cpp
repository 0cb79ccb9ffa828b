/*
 * Builds the schedule request bodies as hand-formatted JSON text and reshapes schedule answers for
 * the lesson pages. shapeDayItems adds start, end and display fields to day rows, and
 * timetableDates takes the date part of each lesson start. Every text value placed inside a JSON
 * string in the bodies goes through jsonText first.
 */
#include "kelessonschedule.h"

#include <QDate>
#include <QStringList>
#include <QTime>

namespace KeLessonSchedule {
namespace {

// A value inside a JSON string: quotes and backslashes must not end it early.
QString jsonText(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        // The backslash is written before the character itself, so a quote becomes \" and a
        // backslash becomes \\.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

QJsonArray shapeDayItems(const QJsonArray &items, const QString &day)
{
    QJsonArray shaped;
    for (const QJsonValue &value : items) {
        QJsonObject item = value.toObject();
        const QString lessonTime = item.value(QStringLiteral("lessonTime")).toString();
        const QStringList parts = lessonTime.split(QLatin1Char('-'));
        // A row needs to be an object with exactly one '-', as in "09:00-10:30"; a time without
        // '-' or a non-object passes unchanged.
        if (value.isObject() && parts.size() == 2) {
            item.insert(QStringLiteral("startTime"), day + QLatin1Char(' ') + parts[0]);
            // A lesson that ends before it starts crosses midnight: it ends the next day.
            const QTime start = QTime::fromString(parts[0].trimmed(), QStringLiteral("HH:mm"));
            const QTime end = QTime::fromString(parts[1].trimmed(), QStringLiteral("HH:mm"));
            const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
            // For "23:30-00:30" the end is before the start, so endTime falls on the next day; if
            // either time or the day does not parse, endTime stays on the given day.
            const QString endDay = start.isValid() && end.isValid() && end < start && date.isValid()
                ? date.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))
                : day;
            item.insert(QStringLiteral("endTime"), endDay + QLatin1Char(' ') + parts[1]);
            // The display text keeps the day and swaps '-' for '~', e.g. "09:00-10:30" shows as
            // day plus " 09:00~10:30".
            item.insert(QStringLiteral("lessonDateShowText"),
                day + QLatin1Char(' ') + QString(lessonTime).replace(QLatin1Char('-'), QLatin1Char('~')));
            shaped.append(item);
        } else {
            shaped.append(value);
        }
    }
    return shaped;
}

QJsonArray timetableDates(const QJsonArray &lessons)
{
    QJsonArray dates;
    for (const QJsonValue &value : lessons) {
        const QStringList parts
            = value.toObject().value(QStringLiteral("startTime")).toString().split(QLatin1Char(' '));
        // Only a startTime with exactly one space counts, so the result can be shorter than the
        // input.
        if (parts.size() == 2)
            dates.append(parts[0]);
    }
    return dates;
}

QString timetableBody(const QString &startDate, const QString &endDate)
{
    return QStringLiteral(R"({"startDate": "%1","endDate": "%2"})").arg(jsonText(startDate), jsonText(endDate));
}

QString courseListBody(
    const QString &startDay, const QString &endDay, int opationType, int pageNum, int pageSize, const QString &roomId)
{
    QString body = QStringLiteral("{");
    if (!startDay.isEmpty())
        body += QStringLiteral("\"startDate\":\"%1\",").arg(jsonText(startDay));
    if (!endDay.isEmpty())
        body += QStringLiteral("\"endDate\":\"%1\",").arg(jsonText(endDay));
    // A roomId of "-1" and an opationType of -1 leave those filters out, and empty dates are
    // omitted.
    if (roomId != QLatin1String("-1"))
        body += QStringLiteral("\"roomId\":\"%1\",").arg(jsonText(roomId));
    if (opationType != -1)
        body += QStringLiteral("\"status\":\"%1\",").arg(opationType);
    // pageNum and pageSize always close the object, so every earlier field can end with a comma;
    // ("", "", -1, 1, 20, "-1") gives {"pageNum":1,"pageSize":20}.
    body += QStringLiteral("\"pageNum\":%1,\"pageSize\":%2}").arg(pageNum).arg(pageSize);
    return body;
}

} // namespace KeLessonSchedule
