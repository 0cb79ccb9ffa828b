/*
 * Reads the relay address and the test-device switch from an INI file; every other field keeps its
 * default.
 */
#include "kemediaconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

KeMediaConfig KeMediaConfig::load(const QString &runConfigurationFile)
{
    KeMediaConfig config;
    QSettings s(runConfigurationFile, QSettings::IniFormat);
    const QString relay = s.value(QStringLiteral("Media/relay")).toString().trimmed();
    // The last colon splits host from port, so "host:9000" gives port 9000. A missing or leading
    // colon, or a port outside 1..65535, leaves hasRelay() false.
    const int colon = relay.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        bool ok = false;
        const uint port = relay.mid(colon + 1).toUInt(&ok);
        if (ok && port > 0 && port < 65536) {
            config.relayHost = relay.left(colon);
            config.relayPort = quint16(port);
        }
    }
    config.testDevices = s.value(QStringLiteral("Media/testDevices")).toInt() == 1;
    return config;
}

KeMediaConfig KeMediaConfig::fromProgramDirectory()
{
    return load(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Dezed.dll")));
}
