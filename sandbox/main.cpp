// kelo-sandbox: the tutoring platform on loopback, for running and testing the programs here.

#include "accountservice.h"
#include "sandboxserver.h"

#include <kedeployment.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <cstdio>
#include <pthread.h>

int main(int argc, char *argv[])
{
    // Every thread inherits this mask, so the stop signals reach sigwait below;
    // a parent that ignored them must not make the sandbox unstoppable.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local tutoring platform for kelostudent and roomview."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."),
                      QStringLiteral("port"), QString::number(KeDeployment::kSandboxPort)});
    parser.addOption({QStringLiteral("config-dir"),
                      QStringLiteral("Where to write Dezed.dll (default: beside this program)."),
                      QStringLiteral("dir"), QCoreApplication::applicationDirPath()});
    parser.addOption({QStringLiteral("version-mode"),
                      QStringLiteral("What the version check answers: none, optional or forced."),
                      QStringLiteral("mode"), QStringLiteral("none")});
    parser.process(app);

    SandboxServer server;
    AccountService::VersionMode versionMode;
    if (!AccountService::parseVersionMode(parser.value(QStringLiteral("version-mode")).toStdString(), &versionMode)) {
        std::fprintf(stderr, "kelo-sandbox: --version-mode is none, optional or forced\n");
        return 2;
    }
    server.accounts().setVersionMode(versionMode);
    if (!server.start(parser.value(QStringLiteral("port")).toInt())) {
        std::fprintf(stderr, "kelo-sandbox: cannot listen on 127.0.0.1:%s\n",
                     qPrintable(parser.value(QStringLiteral("port"))));
        return 1;
    }
    const QString dir = parser.value(QStringLiteral("config-dir"));
    if (!server.writeRunConfiguration(dir)) {
        std::fprintf(stderr, "kelo-sandbox: cannot write %s/Dezed.dll\n", qPrintable(dir));
        return 1;
    }
    std::printf("kelo-sandbox listening on %s\n", server.baseUrl().c_str());
    std::printf("kelo-sandbox wrote %s\n", qPrintable(QDir(dir).filePath(QStringLiteral("Dezed.dll"))));
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    return 0;
}
