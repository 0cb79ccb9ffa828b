// The lesson player: replays a finished lesson's board and voice. Installed
// under the names the client starts ("rewindoOld", "minrewindo", "rewindo");
// the name and the arguments pick the form (keplayerargs.h).

#include "keliverecording.h"
#include "keplayerargs.h"
#include "keplayerboard.h"
#include "keplayercontroller.h"
#include "keplayerlog.h"

#include <automation.h>
#include <fontwarmup.h>
#include <renderloop.h>

#include <QDebug>
#include <QFont>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>

int main(int argc, char *argv[])
{
    // The font warm-up is created before the application object and lives for all of main.
    const KeFontWarmup fontWarmup(QStringLiteral("Noto Sans CJK SC"));
    QGuiApplication app(argc, argv);
    QGuiApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC")));
    Q_INIT_RESOURCE(player);
    KeRenderLoop::choose();

    const QStringList arguments = app.arguments();
    // argv[0] is passed as the program name, so the installed name can pick the form.
    const KePlayerArgs args = KePlayerArgs::parse(arguments.value(0), arguments.mid(1));
    qCDebug(lcPlayer).noquote() << "player:" << KePlayerArgs::formName(args.form) << args.lessonId << args.error;

    qmlRegisterType<KePlayerBoard>("KePlayerBoard", 1, 0, "KePlayerBoard");
    qmlRegisterUncreatableType<KePlayerController>(
        "KePlayerController", 1, 0, "KePlayerController", QStringLiteral("the window's player is a context property"));
    KePlayerController player;
    KeLiveRecording live;
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("player"), &player);

    // Refused arguments still open the window, which shows the notice.
    if (args.form == KePlayerArgs::Invalid) {
        player.addNotice(QStringLiteral("无法打开回放：参数不正确"));
    } else if (args.form == KePlayerArgs::LiveRoom) {
        // The recording is fetched first, into the folder the client would use.
        QObject::connect(&live, &KeLiveRecording::finished, &player, [&player, &live] {
            // The recording's own notices are added after load, because loading clears the
            // notices.
            player.load(live.playerArgs());
            for (const QString &n : live.notices())
                player.addNotice(n);
            // A live-room recording starts as soon as it is fetched; the other forms start once
            // the window has loaded.
            player.play();
        });
        live.fetch(args, QCoreApplication::applicationDirPath());
    } else {
        player.load(args);
    }

    engine.load(QUrl(QStringLiteral("qrc:/main.qml")));
    // -1 when the window could not be loaded.
    if (engine.rootObjects().isEmpty())
        return -1;
    if (args.form == KePlayerArgs::OneToOne || args.form == KePlayerArgs::SmallClass)
        player.play();
    KeAutomation::attach(engine);
    return app.exec();
}
