#include "keplayerargs.h"

#include <kewebaddress.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

// Hexadecimal UTF-8 text; false for an odd length or a non-hex digit.
bool fromHex(const QString &hex, QString *out)
{
    // An even count of hex digits passes, including none at all: "4142" gives "AB", and "" gives
    // an empty string.
    static const QRegularExpression digits(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
    if (!digits.match(hex).hasMatch())
        return false;
    *out = QString::fromUtf8(QByteArray::fromHex(hex.toLatin1()));
    return true;
}

// A file name the client writes: digits or letters, then the extension.
bool plainFile(const QString &name, const QString &extension)
{
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    // "12345.txt" with ".txt" leaves "12345", which must match. A bare extension fails because at
    // least one character is required.
    return name.endsWith(extension) && ok.match(name.chopped(extension.size())).hasMatch();
}

// The client builds the title from the lesson's subject, name and teacher;
// where it had none, the separators are left without words between them.
QString tidyTitle(QString title)
{
    // Trailing " /" groups are removed: "Math / Lesson / / " becomes "Math / Lesson". A slash with
    // no whitespace before it is kept.
    static const QRegularExpression bare(QStringLiteral("(\\s+/)+\\s*$"));
    return title.remove(bare).trimmed();
}

KePlayerArgs::Form formOfName(const QString &programName)
{
    // The folder part and a ".exe" in any case are stripped, so "MinRewindo.EXE" gives the
    // small-class form.
    QString base = QFileInfo(programName).fileName();
    if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        base.chop(4);
    if (base.compare(QLatin1String("rewindoOld"), Qt::CaseInsensitive) == 0)
        return KePlayerArgs::OneToOne;
    if (base.compare(QLatin1String("minrewindo"), Qt::CaseInsensitive) == 0)
        return KePlayerArgs::SmallClass;
    if (base.compare(QLatin1String("rewindo"), Qt::CaseInsensitive) == 0)
        return KePlayerArgs::LiveRoom;
    return KePlayerArgs::Invalid;
}

KePlayerArgs::Form formOfArguments(const QStringList &a)
{
    // Ten arguments mean one-to-one, nine mean small class, and a single appurl argument means
    // live room.
    if (a.size() == 10)
        return KePlayerArgs::OneToOne;
    if (a.size() == 9)
        return KePlayerArgs::SmallClass;
    if (a.size() == 1 && a.first().startsWith(QLatin1String("appurl://?")))
        return KePlayerArgs::LiveRoom;
    return KePlayerArgs::Invalid;
}

KePlayerArgs refuse(const QString &why)
{
    KePlayerArgs out;
    out.error = why;
    return out;
}

} // namespace

QString KePlayerArgs::trailPath() const
{
    if (trailFolder.isEmpty() || trailFile.isEmpty())
        return QString();
    return QDir(trailFolder).filePath(trailFile);
}

QString KePlayerArgs::formName(Form form)
{
    switch (form) {
    case OneToOne:
        return QStringLiteral("rewindoOld");
    case SmallClass:
        return QStringLiteral("minrewindo");
    case LiveRoom:
        return QStringLiteral("rewindo");
    case Invalid:
        break;
    }
    return QString();
}

KePlayerArgs KePlayerArgs::parse(const QString &programName, const QStringList &a)
{
    const Form byName = formOfName(programName);
    const Form byArguments = formOfArguments(a);
    // The program name takes precedence, but the argument count must still agree. For example,
    // "rewindo" with 9 arguments is refused with "rewindo takes other arguments (9 given)".
    const Form form = byName != Invalid ? byName : byArguments;
    if (form == Invalid)
        return refuse(QStringLiteral("unknown arguments (%1)").arg(a.size()));
    if (byArguments != form)
        return refuse(QStringLiteral("%1 takes other arguments (%2 given)").arg(formName(form)).arg(a.size()));

    KePlayerArgs out;
    out.form = form;
    if (form == LiveRoom) {
        const QUrlQuery query(a.first().mid(int(qstrlen("appurl://?"))));
        const auto value = [&query](const char *key) {
            // FullyDecoded turns percent escapes into plain characters, and a missing key gives an
            // empty value.
            return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
        };
        out.lessonId = value("roomId");
        out.user = value("userId");
        out.userRole = value("userRole");
        out.nickName = value("nickName");
        out.envType = value("envType");
        out.appId = value("appId");
        out.appKey = value("appKey");
        out.token = value("token");
        out.appVersion = value("appVersion");
        // The title defaults to the room id, since the query carries no title.
        out.title = out.lessonId;
        if (out.lessonId.isEmpty())
            return refuse(QStringLiteral("no roomId"));
        // The stage goes into the service's host name.
        if (!KeWebAddress::isStageName(out.envType))
            return refuse(QStringLiteral("envType is not a stage name"));
        return out;
    }

    // The small-class form has no empty second argument: shift by one.
    const int s = form == OneToOne ? 1 : 0;
    out.lessonId = a.at(0);
    if (form == OneToOne && !a.at(1).isEmpty())
        return refuse(QStringLiteral("second argument not empty"));
    if (!fromHex(a.at(1 + s), &out.title))
        return refuse(QStringLiteral("title is not hexadecimal"));
    out.title = tidyTitle(out.title);
    if (!fromHex(a.at(2 + s), &out.trailFolder) || out.trailFolder.isEmpty())
        return refuse(QStringLiteral("trail folder is not hexadecimal"));
    out.trailFile = a.at(3 + s);
    // One-to-one trails end in ".encrypt", small-class trails in ".txt".
    if (!plainFile(out.trailFile, form == OneToOne ? QStringLiteral(".encrypt") : QStringLiteral(".txt")))
        return refuse(QStringLiteral("bad trail file name"));
    // The remaining fields are copied without checks.
    out.userType = a.at(4 + s);
    out.token = a.at(5 + s);
    out.apiVersion = a.at(6 + s);
    out.appVersion = a.at(7 + s);
    out.user = a.at(8 + s);
    return out;
}
