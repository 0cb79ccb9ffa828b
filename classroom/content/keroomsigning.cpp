#include "keroomsigning.h"

#include <studentdata.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QUrl>

namespace KeRoomSigning {

QString valueText(const QVariant &value)
{
    if (value.userType() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return value.toString();
}

QString signText(const KeRoomFields &fields)
{
    QString text;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (it.key() == QLatin1String("sign"))
            continue;
        if (!text.isEmpty())
            text += QLatin1Char('&');
        text += it.key() + QLatin1Char('=') + valueText(it.value());
    }
    return text;
}

QString signature(const QString &text, bool latin1)
{
    const QByteArray bytes = latin1 ? text.toLatin1() : text.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

void sign(KeRoomFields &fields)
{
    fields.remove(QStringLiteral("sign"));
    fields.insert(QStringLiteral("sign"), signature(signText(fields)));
}

QString timestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
}

void addStandard(KeRoomFields &fields, bool withVersions)
{
    const StudentData::RequestValues &values = StudentData::requestValues();
    fields.insert(QStringLiteral("token"), values.token);
    fields.insert(QStringLiteral("timestamp"), timestamp());
    if (withVersions) {
        fields.insert(QStringLiteral("apiVersion"), values.apiVersion);
        fields.insert(QStringLiteral("appVersion"), values.appVersion);
    }
}

namespace {

QByteArray encodedPairs(const KeRoomFields &fields, const QString &sign, bool latin1)
{
    QByteArray out;
    const auto add = [&](const QString &key, const QString &value) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(key) + '='
            + QUrl::toPercentEncoding(latin1 ? QString::fromLatin1(value.toLatin1()) : value);
    };
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (it.key() != QLatin1String("sign"))
            add(it.key(), valueText(it.value()));
    }
    add(QStringLiteral("sign"), sign);
    return out;
}

} // namespace

QByteArray formBody(const KeRoomFields &fields, bool latin1)
{
    return encodedPairs(fields, signature(signText(fields), latin1), latin1);
}

QByteArray signedQuery(const KeRoomFields &fields)
{
    return encodedPairs(fields, signature(signText(fields)), false);
}

} // namespace KeRoomSigning
