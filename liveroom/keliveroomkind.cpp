/*
 * Works out the room kind from the program's file name and maps it to a launch file name and a
 * single-instance key.
 */
#include "keliveroomkind.h"

#include <algorithm>

KeLiveRoomKind KeLiveRoomKind::fromProgramName(const QString &programPath)
{
    KeLiveRoomKind kind;
    // With no separator, cut is -1 and mid(0) keeps the whole text. For example,
    // "C:\app\MinAuditRoom.EXE" gives "MinAuditRoom", a small-class listener.
    const int cut = std::max(programPath.lastIndexOf(QLatin1Char('/')), programPath.lastIndexOf(QLatin1Char('\\')));
    QString name = programPath.mid(cut + 1);
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    kind.m_name = name;
    const QString lower = name.toLower();
    // Matched in lower case; any other name leaves the kind invalid.
    if (lower == QLatin1String("duoroom")) {
        kind.m_valid = true;
    } else if (lower == QLatin1String("auditroom")) {
        kind.m_valid = kind.m_listener = true;
    } else if (lower == QLatin1String("minduoroom")) {
        kind.m_valid = kind.m_smallClass = true;
    } else if (lower == QLatin1String("minauditroom")) {
        kind.m_valid = kind.m_smallClass = kind.m_listener = true;
    }
    return kind;
}

QString KeLiveRoomKind::launchFileName() const
{
    if (!m_valid)
        return QString();
    if (m_smallClass)
        return m_listener ? QStringLiteral("MiniStuTempAttend.ini") : QStringLiteral("miniStuTemp.ini");
    return m_listener ? QStringLiteral("stutempattend.ini") : QStringLiteral("stutemp.ini");
}

QString KeLiveRoomKind::guardKey() const
{
    // The name is lowered, so starts under the same name in different case share one key.
    return QStringLiteral("liveroom") + m_name.toLower();
}
