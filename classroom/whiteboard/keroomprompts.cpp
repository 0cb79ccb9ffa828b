/*
 * Holds the event table and answers lookups over it: table() hands out the array and its length,
 * and prompts() scans for the first row with a matching code, then splits one of its three texts.
 */
#include "keroomprompts.h"

#include <QString>

namespace {

const KeRoomPrompts::Row kRows[] = {
    { 0, "0", "0", "0" },
    { 1, "1", "1", "1" },
    { 2, "2,22", "2,23", "2,23" },
    { 3, "4", "3", "5" },
    { 4, "51", "51", "51" },
    { 6, "6", "6", "6" },
    { 8, "8", "", "" },
    { 9, "9", "9", "9" },
    { 10, "10", "10", "10" },
    { 11, "11", "b_Online", "b_Online" },
    { 12, "12", "12", "12" },
    { 13, "13", "13", "13" },
    { 14, "14", "14", "14" },
    { 18, "lodingCourseFail", "lodingCourseFail", "lodingCourseFail" }, // sic: the UI matches this text
    { 50, "50", "50", "50" },
    { 52, "52", "52", "52" },
    { 61, "61", "61", "61" },
    { 68, "68", "68", "68" },
    { 88, "88", "88", "88" },
};

} // namespace

const KeRoomPrompts::Row *KeRoomPrompts::table(int *size)
{
    *size = int(sizeof(kRows) / sizeof(kRows[0]));
    return kRows;
}

QStringList KeRoomPrompts::prompts(int code, bool lessonStarted, bool admitted)
{
    for (const Row &row : kRows) {
        if (row.code != code)
            continue;
        // A started lesson wins over admission, so with lessonStarted true the admitted flag is
        // never read.
        const char *texts = lessonStarted ? row.started : admitted ? row.admitted : row.otherwise;
        // SkipEmptyParts turns "" into an empty list, so code 8 gives no prompt unless the lesson
        // has started; "2,22" gives two prompts.
        return QString::fromLatin1(texts).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    return {};
}
