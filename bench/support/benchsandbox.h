#pragma once

#include <sandboxserver.h>

#include <QString>

#include <string>

// The sandbox of a start-up benchmark: on a free loopback port, without its
// request log, its run configuration written into dir for the program under
// test. False when it could not start.
inline bool startBenchSandbox(SandboxServer &sandbox, const QString &dir)
{
    sandbox.setLogSink([](const std::string &) {});
    return sandbox.start(0) && sandbox.writeRunConfiguration(dir);
}
