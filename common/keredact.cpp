/*
 * Hides secret values in log text by scanning for name/value pairs with one cached pattern and
 * replacing only the values whose name the other cached pattern accepts. Addresses are shortened
 * by dropping their query, user information and fragment.
 */
#include "keredact.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// Names are matched whole, case-insensitively, by their ending or start:
// "token", "miniClassToken", "X-AUTH-TOKEN", "password", "MD5Pwd", "sign",
// "qqSign", "appKey", "channelKey", "cert", "userSig".
const QRegularExpression &secretName()
{
    // The match is against the whole name: "miniClassToken" ends in "token", "tokenType" starts
    // with "token", and any name ending in "key" matches as well.
    static const QRegularExpression re(
        QStringLiteral("^(?:.*(?:token|passw(?:or)?d|pwd|sign|signature|key|secret|cert|certificate|sig|usersig)"
                       "|password.*|token.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// "name":"value", "name":value, name=value (query, INI, header text).
const QRegularExpression &pair()
{
    // Group 1 is an optional quote that \1 must repeat after the name; group 2 is the name; group
    // 3 is the separator; group 4 is either a quoted string with escapes or a run of characters up
    // to & , ; whitespace } ] or ".
    static const QRegularExpression re(
        QStringLiteral(R"re(("?)([A-Za-z0-9_\-]+)\1(\s*[:=]\s*)("(?:[^"\\]|\\.)*"|[^&,;\s}\]"]*))re"));
    return re;
}

} // namespace

bool KeRedact::isSecretName(const QString &name)
{
    return secretName().match(name).hasMatch();
}

QString KeRedact::text(const QString &text)
{
    QString out;
    out.reserve(text.size());
    int last = 0;
    QRegularExpressionMatchIterator it = pair().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // An empty value, as in "token=", is left as it is.
        if (!isSecretName(m.captured(2)) || m.capturedLength(4) == 0)
            continue;
        const QString value = m.captured(4);
        const bool quoted = value.startsWith(QLatin1Char('"'));
        // Copies the text since the previous replacement unchanged, so {"token":"abc","id":1}
        // becomes {"token":"***","id":1}.
        out += text.midRef(last, m.capturedStart(4) - last);
        out += quoted ? QStringLiteral("\"***\"") : QStringLiteral("***");
        last = m.capturedEnd(4);
    }
    out += text.midRef(last);
    return out;
}

QString KeRedact::text(const QByteArray &utf8)
{
    return text(QString::fromUtf8(utf8));
}

QString KeRedact::url(const QUrl &url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

QString KeRedact::url(const QString &text)
{
    return url(QUrl(text, QUrl::TolerantMode));
}
