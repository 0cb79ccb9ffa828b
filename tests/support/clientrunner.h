#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class TestEnv;

// Runs the real kelostudent from a test's application directory, driven by
// an automation script, and reports how it ended.
namespace ClientRunner {

// A QML automation script around body: find(name) looks an item up by
// objectName, fail(why) ends with 3 (and stops the step it is called in), waitFor(ms, step, why) polls step()
// every 50 ms until it returns true.
QString script(const QString &body);

// Writes the script, starts <appDir>/kelostudent headless and waits for its
// end. Returns its exit code; -1 when it hung, -2 when it printed a QML
// warning of its own documents. Output goes to *output when given. A file
// named by removeAfterStart is removed once the client has started up.
int run(const TestEnv &env, const QString &body, QByteArray *output = nullptr, int timeoutMs = 30000,
    const QString &removeAfterStart = QString());

// As run(), with a whole script document: tests/client/scripts/<name> with
// %1, %2, ... filled in from args.
int runFile(const TestEnv &env, const QString &name, const QStringList &args, QByteArray *output = nullptr,
    int timeoutMs = 30000, const QString &removeAfterStart = QString());

} // namespace ClientRunner
