#include "kelaunchargs.h"

#include <kedeployment.h>
#include <kejsonfield.h>

#include <QUrl>

#include <initializer_list>
#include <utility>

namespace KeLaunchArgs {
namespace {

QString text(const QJsonObject &o, const char *key)
{
    return KeJsonField::text(o, key);
}

// The live-room application's id and key: the deployment's, unless the
// launch object names another application.
QString appField(const QJsonObject &o, const char *key, const char *deployed)
{
    // A missing key and an empty string both give the deployment's value.
    const QString value = text(o, key);
    return value.isEmpty() ? QString::fromUtf8(deployed) : value;
}
QString appId(const QJsonObject &o)
{
    return appField(o, "appId", KeDeployment::kLiveRoomAppId);
}
QString appKey(const QJsonObject &o)
{
    return appField(o, "appKey", KeDeployment::kLiveRoomAppKey);
}

QString integer(const QJsonObject &o, const char *key)
{
    // The value is read through QVariant, so a JSON number or a numeric string such as "5" both
    // give the same integer. A missing key or non-numeric text gives "0".
    return QString::number(o.value(QLatin1String(key)).toVariant().toInt());
}

// "appurl://?" + key=value pairs joined by "&", values as given.
QString appUrl(std::initializer_list<std::pair<const char *, QString>> pairs)
{
    QStringList parts;
    // The pairs keep the order given. Values are joined exactly as passed, so each caller must
    // encode them first.
    for (const auto &[key, value] : pairs)
        parts << QLatin1String(key) + QLatin1Char('=') + value;
    return QStringLiteral("appurl://?") + parts.join(QLatin1Char('&'));
}

} // namespace

QString pct(const QString &text)
{
    // Encodes the UTF-8 bytes of the text, so "a b" becomes "a%20b" and every non-ASCII character
    // becomes several %XX groups.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString bare(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Each character is handled once, so "%26" in the input becomes "%2526". A reader that decodes
    // once therefore gets the original text back; "A&B=1" becomes "A%26B%3D1".
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '%':
            out += QLatin1String("%25");
            break;
        case '&':
            out += QLatin1String("%26");
            break;
        case '=':
            out += QLatin1String("%3D");
            break;
        case '#':
            out += QLatin1String("%23");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString classRoomUrl(const QJsonObject &r, const Identity &who)
{
    // Unlike the player URL, the classroom URL fully encodes the nickname and adds the two integer
    // lesson fields. The token is fully encoded in all three URLs.
    return appUrl({
        { "roomId", bare(text(r, "roomId")) },
        { "userId", bare(who.userId) },
        { "userRole", bare(text(r, "userRole")) },
        { "nickName", pct(text(r, "nickName")) },
        { "envType", bare(text(r, "envType")) },
        { "lessonTypeType", integer(r, "lessonTypeType") },
        { "isDesignConfirm", integer(r, "isDesignConfirm") },
        { "appId", bare(appId(r)) },
        { "appKey", bare(appKey(r)) },
        { "token", pct(who.miniClassToken) },
        { "appVersion", bare(who.appVersion) },
    });
}

QString playerUrl(const QJsonObject &r, const Identity &who)
{
    return appUrl({
        { "roomId", bare(text(r, "roomId")) },
        { "userId", bare(who.userId) },
        { "userRole", bare(text(r, "userRole")) },
        { "nickName", bare(text(r, "nickName")) },
        { "envType", bare(text(r, "envType")) },
        { "appId", bare(appId(r)) },
        { "appKey", bare(appKey(r)) },
        { "token", pct(who.miniClassToken) },
        { "appVersion", bare(who.appVersion) },
    });
}

QString courseUrl(const QJsonObject &r, const Identity &who)
{
    return appUrl({
        { "roomId", bare(text(r, "roomId")) },
        { "envType", bare(text(r, "envType")) },
        { "appId", bare(appId(r)) },
        { "appKey", bare(appKey(r)) },
        { "token", pct(who.miniClassToken) },
    });
}

QStringList oldPlayerArguments(const PlayerArgs &a)
{
    // With lessonId "12", subject "Math", name "A" and teacher "T", the title is "【编号12】 Math/A
    // T".
    const QString title = QStringLiteral("【") + QStringLiteral("编号") + a.lessonId + QStringLiteral("】 ") + a.subject
        + QLatin1Char('/') + a.name + QLatin1Char(' ') + a.teacherName;
    // The title and the trail folder go as hex of their UTF-8 bytes, so spaces and non-ASCII
    // survive the command line: folder "C:/a" becomes "433a2f61". The second position is always
    // empty, and the positions are fixed for the reader.
    return { a.lessonId, QString(), QString::fromLatin1(title.toUtf8().toHex()),
        QString::fromLatin1(a.trailFolder.toUtf8().toHex()), a.trailFile, QStringLiteral("STU"), a.token,
        QStringLiteral("2.4"), a.appVersion, a.loginName };
}

} // namespace KeLaunchArgs
