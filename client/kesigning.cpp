/*
 * Builds request signatures: signSource joins the parameters as key=value pairs in the map's key
 * order, md5Hex hashes that text, and sign stores the digest under `sign`. The remaining helpers
 * add the common parameters and build a signed address query.
 */
#include "kesigning.h"

#include "keaccountstate.h"
#include "keprocessvalues.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace KeSigning {

QByteArray valueBytes(const QVariant &value)
{
    // Byte arrays are used unchanged; anything else goes through its string form, e.g. the int 100
    // as "100".
    if (value.userType() == QMetaType::QByteArray)
        return value.toByteArray();
    return value.toString().toUtf8();
}

QString signSource(const KeParams &params)
{
    QByteArray text;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (!text.isEmpty())
            text += '&';
        // E.g. {"b": 2, "a": "x"} gives "a=x&b=2".
        text += it.key().toUtf8() + '=' + valueBytes(it.value());
    }
    return QString::fromUtf8(text);
}

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

void sign(KeParams &params, bool upperCase)
{
    // The old digest is removed first, so re-signing never hashes a previous sign into the new
    // one.
    params.remove(QStringLiteral("sign"));
    const QString digest = md5Hex(signSource(params));
    params.insert(QStringLiteral("sign"), upperCase ? digest.toUpper() : digest);
}

QString timestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

void addCommonParams(KeParams &params)
{
    addCommonParams(params, keAccountState().token);
}

void addCommonParams(KeParams &params, const QString &token)
{
    params.insert(QStringLiteral("apiVersion"), KeProcessValues::apiVersion());
    params.insert(QStringLiteral("appVersion"), KeProcessValues::appVersion());
    params.insert(QStringLiteral("token"), token);
    params.insert(QStringLiteral("timestamp"), timestamp());
}

QString signedQuery(const KeParams &params)
{
    const QString query = signSource(params);
    const QByteArray digest = QCryptographicHash::hash(query.toLatin1(), QCryptographicHash::Md5).toHex().toUpper();
    return query + QStringLiteral("&sign=") + QString::fromLatin1(digest);
}

} // namespace KeSigning
