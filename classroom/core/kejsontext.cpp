/*
 * Builds JSON text by hand. escaped and quoted turn text into string literals, and fill
 * substitutes numbered markers in a template with escaped values, so callers keep their own member
 * order.
 */
#include "kejsontext.h"

QString KeJsonText::escaped(const QString &value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        const ushort u = c.unicode();
        switch (u) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (u < 0x20)
                out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString KeJsonText::quoted(const QString &value)
{
    return QLatin1Char('"') + escaped(value) + QLatin1Char('"');
}

QString KeJsonText::fill(const QString &pattern, const QStringList &values)
{
    QString out;
    out.reserve(pattern.size() + 16 * values.size());
    const int n = pattern.size();
    int i = 0;
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%') || i + 1 >= n || !pattern.at(i + 1).isDigit()) {
            out += c;
            ++i;
            continue;
        }
        // Longest run of digits that still names a value.
        int j = i + 1;
        int number = 0;
        int best = 0, bestEnd = i + 1;
        // The run stops once number reaches 1000, so it cannot overflow. With three values, "%12"
        // matches value 1 and leaves "2" as text, while "%0" stays as it is.
        while (j < n && pattern.at(j).isDigit() && number < 1000) {
            number = number * 10 + pattern.at(j).digitValue();
            ++j;
            if (number >= 1 && number <= values.size()) {
                best = number;
                bestEnd = j;
            }
        }
        if (best == 0) {
            out += c;
            ++i;
            continue;
        }
        out += escaped(values.at(best - 1));
        i = bestEnd;
    }
    return out;
}
