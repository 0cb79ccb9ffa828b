#pragma once

#include <QString>
#include <QStringList>

// The start-up arithmetic of the preview program, apart from main() so that
// tests can run it.
namespace KePreviewStartup {

// The five texts the client hands over in its "appurl://?..." argument.
struct LaunchParameters
{
    QString roomId;
    QString appId;
    QString appKey;
    QString envType;
    QString token;
};

// Used when the program is started without the argument.
LaunchParameters defaults();
// arguments: the command line without the program name. Exactly one argument
// is read as "appurl://?key=value&..."; any other count gives the defaults.
// The token is percent-decoded in either case.
LaunchParameters fromArguments(const QStringList &arguments);

struct ScreenMetrics
{
    int fullWidths = 0, fullHeights = 0; // the screen
    int fullWidth = 0, fullHeight = 0; // the largest 16:9 area
    int midWidth = 0, midHeight = 0; // the same beside a 240/1440 side bar
};
ScreenMetrics screenMetrics(int width, int height);

// "http://" + ("envType-" unless empty) + host + "/v1.0.0/openapi"; empty
// when envType is not a stage name (KeWebAddress::isStageName).
QString apiUrl(const QString &envType, const QString &host);
// The live-room host: "Hosts/liveroom" of the run configuration "Dezed.dll"
// in appDir when it names one, the built-in host otherwise.
QString liveRoomHost(const QString &appDir);

} // namespace KePreviewStartup
