#include "kejsonfield.h"

#include <QCborMap>
#include <QCborValue>
#include <QLocale>

#include <cmath>

namespace {

// Whole numbers print as integers as far as 64 bits reach.
constexpr double kIntegerLimit = 9223372036854775808.0; // 2^63

} // namespace

QString KeJsonField::text(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && std::floor(d) == d && d > -kIntegerLimit && d < kIntegerLimit)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    return QString();
}

QString KeJsonField::text(const QJsonObject &object, const char *key)
{
    return text(object.value(QLatin1String(key)));
}

QString KeJsonField::string(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

double KeJsonField::number(const QJsonValue &value)
{
    // "nan", "inf" and numbers past a double's range read as 0: no peer's
    // text may put a NaN or an infinity into geometry or arithmetic.
    const double n = value.isString() ? value.toString().toDouble() : value.toDouble();
    return std::isfinite(n) ? n : 0.0;
}

double KeJsonField::number(const QJsonObject &object, const char *key)
{
    return number(object.value(QLatin1String(key)));
}

bool KeJsonField::isDecimal(const QString &text, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString KeJsonField::id(const QJsonObject &object, const char *key)
{
    const QJsonValue plain = object.value(QLatin1String(key));
    if (plain.isString())
        return isDecimal(plain.toString(), 19) ? plain.toString() : QStringLiteral("0");
    if (!plain.isDouble())
        return QStringLiteral("0");
    // A QJsonValue taken out of its object hands its number over as a
    // double; the object converted as a whole keeps the integer as parsed.
    const QCborValue value = QCborValue::fromJsonValue(QJsonValue(object)).toMap().value(QLatin1String(key));
    if (value.isInteger())
        return QString::number(value.toInteger());
    // A number written with a fraction or exponent arrives as a double; one
    // beyond the 64-bit range (or not finite) is no id at all.
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d > -9223372036854775808.0 && d < 9223372036854775808.0)
            return QString::number(qint64(d));
    }
    return QStringLiteral("0");
}
