// Shaping the lesson answers of a month for the schedule pages.
#include <kelessonschedule.h>

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Builds count lesson rows of one day; the hour cycles through 08 to 19 and lessonStatus through 0
// to 4, so row 13 reads 09:00-09:45 with status 3.
QJsonArray dayItems(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        const int hour = 8 + i % 12;
        items.append(QJsonObject { { "lessonId", 880000 + i },
            { "lessonTime", QStringLiteral("%1:00-%1:45").arg(hour, 2, 10, QLatin1Char('0')) },
            { "subjectName", "数学" }, { "teacherName", "王老师" }, { "lessonStatus", i % 5 }, { "lessonType", 10 } });
    }
    return items;
}

// Builds count timetable entries whose start day cycles 01 to 30 of the month, so entry 31 starts
// on day 02; every entry shares one end time.
QJsonArray timetable(int count)
{
    QJsonArray lessons;
    for (int i = 0; i < count; ++i)
        lessons.append(QJsonObject { { "roomId", QStringLiteral("mini-%1").arg(i) },
            { "startTime", QStringLiteral("2026-12-%1 16:00:00").arg(1 + i % 30, 2, 10, QLatin1Char('0')) },
            { "endTime", "2026-12-01 17:30:00" } });
    return lessons;
}

// 500 lesson rows of the lesson API, shaped onto their day.
void BM_ShapeMonthOfDayRows(benchmark::State &state)
{
    // The rows are built once, outside the timed loop, so only the shaping is measured.
    const QJsonArray items = dayItems(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(KeLessonSchedule::shapeDayItems(items, QStringLiteral("2026-12-12")));
    // Counted per row, so the report gives rows shaped per second rather than calls.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShapeMonthOfDayRows)->Arg(500)->Unit(benchmark::kMicrosecond);

// A month of 500 small-group lessons turned into the calendar's dates.
void BM_MonthTimetableDates(benchmark::State &state)
{
    const QJsonArray lessons = timetable(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(KeLessonSchedule::timetableDates(lessons));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MonthTimetableDates)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
