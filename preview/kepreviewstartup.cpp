#include "kepreviewstartup.h"

#include "kepreviewlog.h"

#include <kedeployment.h>

#include <keredact.h>
#include <kewebaddress.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QUrl>

#include <algorithm>

namespace KePreviewStartup {

LaunchParameters defaults()
{
    // Returned whole when the command line does not hold exactly one argument.
    LaunchParameters p;
    p.roomId = QStringLiteral("702612150000000018");
    p.appId = QStringLiteral("k3loPreview2026a");
    p.appKey = QStringLiteral("5b5e5811e03d92099cc50313740d7277");
    p.envType = QStringLiteral("sit01");
    p.token = QStringLiteral("c3RzLXByZXZpZXctZGVtby10b2tlbi0wMDAwMDAwIQ==");
    return p;
}

LaunchParameters fromArguments(const QStringList &arguments)
{
    // With one argument, all five fields are replaced. A key the argument lacks becomes an empty
    // text, not the default.
    LaunchParameters p = defaults();
    if (arguments.size() == 1) {
        const QString &argument = arguments.first();
        qDebug() << "------" << arguments.size() + 1 << KeRedact::text(argument);
        // Without a '?', mid(size) is empty, and its split yields one empty piece. Every field
        // then ends up empty.
        const int query = argument.indexOf(QLatin1Char('?'));
        QMap<QString, QString> values;
        for (const QString &piece : argument.mid(query < 0 ? argument.size() : query + 1).split(QLatin1Char('&'))) {
            // A piece without "=" is a key without a value; a value keeps
            // any further "=" it holds.
            const int eq = piece.indexOf(QLatin1Char('='));
            const QString key = eq < 0 ? piece : piece.left(eq);
            const QString value = eq < 0 ? QString() : piece.mid(eq + 1);
            qDebug() << "-----" << KeRedact::text(piece) << key
                     << (KeRedact::isSecretName(key) ? QStringLiteral("***") : value);
            // QMap::insert replaces, so for a key that appears twice the last value wins.
            values.insert(key, value);
        }
        p.appId = values.value(QStringLiteral("appId"));
        p.appKey = values.value(QStringLiteral("appKey"));
        p.roomId = values.value(QStringLiteral("roomId"));
        p.envType = values.value(QStringLiteral("envType"));
        p.token = values.value(QStringLiteral("token"));
    }
    // Decoded in both branches. For example, "token=a%3Db" is stored as "a=b".
    p.token = QUrl::fromPercentEncoding(p.token.toUtf8());
    return p;
}

// Worked for a 1920x1080 screen. width/16 is the integer 120, and a = (1080-120)/9 ≈ 106.67. So u
// = 106, and the full area is 1696x954. The side-bar width is 1920*240/1440 = 320, so the rest
// gives 1600/16 = 100. That makes v = 100, and the mid area is 1600x900.
ScreenMetrics screenMetrics(int width, int height)
{
    ScreenMetrics m;
    m.fullWidths = width;
    m.fullHeights = height;
    // One unit is the height, less one sixteenth of the width, divided into nine.
    const double a = (height - width / 16) / 9.0;
    const int u = int(std::min(a, double(width / 16)));
    m.fullWidth = 16 * u;
    m.fullHeight = 9 * u;
    // The width that remains beside a bar of 240/1440 of the screen gives the second limit on the
    // unit.
    const int v = int(std::min(a, (width - width * 240.0 / 1440.0) / 16.0));
    m.midWidth = 16 * v;
    m.midHeight = 9 * v;
    return m;
}

QString apiUrl(const QString &envType, const QString &host)
{
    const QString stage = envType.trimmed();
    // The stage goes into the host name: anything else would send the
    // room's token to a host or port of the argument's choosing.
    if (!KeWebAddress::isStageName(stage)) {
        qCWarning(lcPreview) << "KePreviewStartup: envType is not a stage name";
        return {};
    }
    const QString prefix = stage.isEmpty() ? QString() : stage + QLatin1Char('-');
    return QStringLiteral("http://") + prefix + host + QStringLiteral("/v1.0.0/openapi");
}

QString liveRoomHost(const QString &appDir)
{
    const QString path = QDir(appDir).filePath(QStringLiteral("Dezed.dll"));
    if (QFileInfo::exists(path)) {
        // Dezed.dll is read as an INI file. An empty or blank value falls through to the built-in
        // host.
        const QString host
            = QSettings(path, QSettings::IniFormat).value(QStringLiteral("Hosts/liveroom")).toString().trimmed();
        if (!host.isEmpty())
            return host;
    }
    return QString::fromUtf8(KeDeployment::kLiveRoomHost);
}

} // namespace KePreviewStartup
