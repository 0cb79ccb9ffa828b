/*
 * Turns ping summaries into the lost and delay texts that the network view uses, grades those
 * texts, checks whether a text may become a ping target, and names routes with Chinese numerals.
 * Only a Failed run, and any status the switch does not list, end in dead()'s pair. A NoAnswer run
 * keeps its own loss count.
 */
#include "keroutegrade.h"

#include <netparse.h>
#include <pingrunner.h>

#include <QtGlobal>

namespace KeRouteGrade {

Measure dead()
{
    return { QStringLiteral("1"), QStringLiteral("1") };
}

Measure fromPing(const KePingResult &result)
{
    switch (result.status) {
    case KePingResult::Answered:
        // Negative counts are clamped, so a lost of -1 shows as "0".
        return { QString::number(qMax(0, result.lost)), QString::number(qMax(0, result.averageMs)) };
    case KePingResult::NoAnswer:
        // No average to show: the loss decides, and there is always some.
        return { QString::number(qMax(1, result.lost)), QStringLiteral("1") };
    case KePingResult::Failed:
        break;
    }
    return dead();
}

namespace {

// A plain non-negative decimal count; -1 for anything else.
int count(const QString &text)
{
    const QString t = text.trimmed();
    // Nine digits at most (999999999) still fit in an int, so toInt cannot overflow. A longer text
    // counts as damaged.
    if (t.isEmpty() || t.size() > 9)
        return -1;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    return t.toInt();
}

} // namespace

Grade grade(const QString &lost, const QString &delay)
{
    const Grade poor { QStringLiteral("差"), QStringLiteral("3") };
    const int l = count(lost);
    const int d = count(delay);
    // Lost must be exactly 0. A dead route ("1", "1") is poor because of its loss, and lost ""
    // reads as -1, so it is poor too. With lost "0", a delay of "25" grades 优 and "80" grades 良.
    if (l != 0 || d < 0)
        return poor;
    if (d <= 30)
        return { QStringLiteral("优"), QStringLiteral("1") };
    if (d <= 100)
        return { QStringLiteral("良"), QStringLiteral("2") };
    return poor;
}

bool isPingTarget(const QString &text)
{
    if (KeNetParse::isIPv4(text))
        return true;
    // A full host name is limited to 253 characters, and each label to 63.
    if (text.isEmpty() || text.size() > 253)
        return false;
    bool letter = false;
    const QStringList labels = text.split(QLatin1Char('.'));
    for (const QString &label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-'))
            || label.endsWith(QLatin1Char('-')))
            return false;
        for (const QChar c : label) {
            const ushort u = c.unicode();
            const bool alpha = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
            if (!alpha && !(u >= '0' && u <= '9') && u != '-')
                return false;
            letter = letter || alpha;
        }
    }
    // All digits and dots but not a dotted quad ("127.1", "1.2.3.999"): the
    // ping command would read it as some other address.
    return letter;
}

QString routeName(int index)
{
    static const char *const kDigits[] = { "", "一", "二", "三", "四", "五", "六", "七", "八", "九" };
    const int n = index + 1;
    // Indexes outside 0..29 use digits, so index 30 gives "线路31:".
    if (n < 1 || n > 30)
        return QStringLiteral("线路%1:").arg(n);
    QString numeral;
    // For n = 21, tens = 2 adds "二", then "十", then "一", giving 二十一. For n = 15 only "十五" is
    // built, and for n = 10 the ones place adds nothing, giving "十".
    const int tens = n / 10;
    const int ones = n % 10;
    if (tens > 1)
        numeral += QString::fromUtf8(kDigits[tens]);
    if (tens > 0)
        numeral += QStringLiteral("十");
    numeral += QString::fromUtf8(kDigits[ones]);
    return QStringLiteral("线路") + numeral + QLatin1Char(':');
}

} // namespace KeRouteGrade
