// kelo-sandbox: the tutoring platform on loopback, for running and testing the programs here.

#include "sandboxlaunchfiles.h"
#include "sandboxserver.h"

#include <kedeployment.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int)
{
    g_stop = 1;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local tutoring platform for kelostudent and roomview."));
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."),
        QStringLiteral("port"), QString::number(KeDeployment::kSandboxPort) });
    parser.addOption(
        { QStringLiteral("config-dir"), QStringLiteral("Where to write Dezed.dll (default: beside this program)."),
            QStringLiteral("dir"), QCoreApplication::applicationDirPath() });
    parser.addOption({ QStringLiteral("launch-files"),
        QStringLiteral("Also write the demo lesson's courseware-view launch files into dir "
                       "(roomview reads them from Documents/Kelo/temp)."),
        QStringLiteral("dir") });
    parser.process(app);

    SandboxServer server;
    if (!server.start(parser.value(QStringLiteral("port")).toInt())) {
        std::fprintf(
            stderr, "kelo-sandbox: cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value(QStringLiteral("port"))));
        return 1;
    }
    const QString dir = parser.value(QStringLiteral("config-dir"));
    if (!server.writeRunConfiguration(dir)) {
        std::fprintf(stderr, "kelo-sandbox: cannot write %s/Dezed.dll\n", qPrintable(dir));
        return 1;
    }
    if (parser.isSet(QStringLiteral("launch-files"))) {
        SandboxLaunchFiles::Lesson lesson;
        lesson.httpHost = QString::fromStdString(server.host());
        const QString launchDir = parser.value(QStringLiteral("launch-files"));
        if (!SandboxLaunchFiles::write(launchDir, lesson)) {
            std::fprintf(stderr, "kelo-sandbox: cannot write the launch files into %s\n", qPrintable(launchDir));
            return 1;
        }
    }
    std::printf("kelo-sandbox listening on %s\n", server.baseUrl().c_str());
    std::printf("kelo-sandbox wrote %s\n", qPrintable(QDir(dir).filePath(QStringLiteral("Dezed.dll"))));
    std::fflush(stdout);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_stop)
        ::pause();
    server.stop();
    return 0;
}
