/*
 * Runs the built client headless under a QML automation script and turns the way it ended into an
 * int. run() wraps a script body in helper functions through script(), while runFile() reads a
 * whole script document and fills in its placeholders. Both hand the result to runDocument(),
 * which writes it into the test's home, starts the client with an environment pointing at it,
 * waits, and returns the exit code. The result is -1 when the client did not start or hung, -2
 * when its output names a qrc:/ document, and -3, from runFile only, when the script file cannot
 * be read.
 */
#include "clientrunner.h"

#include "testenv.h"

#include <QDebug>
#include <QFile>
#include <QProcess>

namespace ClientRunner {

QString script(const QString &body)
{
    // The body goes in at %1, beside the helpers; find() walks children depth first from
    // automationRoot's contentItem and returns the first item whose objectName matches, or null.
    return QStringLiteral(R"(import QtQuick 2.15
QtObject {
    function find(name, item) {
        item = item || automationRoot.contentItem
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = find(name, item.children[i])
            if (found) return found
        }
        return null
    }
    // Ends the script's step too: a later Qt.exit(0) in it must not win.
    function fail(why) { console.log("automation failed: " + why); Qt.exit(3); throw new Error(why) }
    function waitFor(ms, step, why) {
        var started = Date.now()
        var poll = Qt.createQmlObject('import QtQuick 2.15; Timer { interval: 50; repeat: true }', automationRoot)
        // Stopped while step() runs: a blocking request inside it spins the
        // event loop, and the poll must not enter step() again meanwhile.
        poll.triggered.connect(function() {
            poll.stop()
            if (step()) return
            if (Date.now() - started > ms) fail(why)
            else poll.start()
        })
        poll.start()
    }
%1
}
)")
        .arg(body);
}

namespace {

int runDocument(
    const TestEnv &env, const QString &document, QByteArray *output, int timeoutMs, const QString &removeAfterStart)
{
    const QString path = env.writeFile(QStringLiteral("script.qml"), document.toUtf8());
    QProcess client;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // The offscreen platform and the software Quick backend let the client run without a display.
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    e.insert(QStringLiteral("HOME"), env.home());
    e.insert(QStringLiteral("KE_AUTOMATION"), path);
    // Scripts read the markers tests leave in files.
    e.insert(QStringLiteral("QML_XHR_ALLOW_FILE_READ"), QStringLiteral("1"));
    e.insert(QStringLiteral("KE_PING_STANDIN"), TestEnv::sourceDir() + QStringLiteral("/sandbox/lan"));
    // Stand-in lesson programs record their starts here and end soon.
    e.insert(QStringLiteral("KE_STANDIN_LOG"), env.home() + QStringLiteral("/standin.log"));
    e.insert(QStringLiteral("KE_STANDIN_MS"), QStringLiteral("500"));
    client.setProcessEnvironment(e);
    // Merged channels put stdout and stderr into one stream, the one searched for "Begin to run"
    // and "qrc:/".
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(env.appDir() + QStringLiteral("/kelostudent"), QStringList());
    if (!client.waitForStarted())
        return -1;
    // Output read while waiting for the marker is consumed by readAll, so it is kept here and put
    // in front of the rest.
    QByteArray early;
    if (!removeAfterStart.isEmpty()) {
        // Once the client has read its own path and settled in.
        while (!early.contains("Begin to run") && client.waitForReadyRead(timeoutMs))
            early += client.readAll();
        QFile::remove(removeAfterStart);
    }
    // A hung client is killed and its last 3000 bytes of output are logged; the result is -1.
    if (!client.waitForFinished(timeoutMs)) {
        client.kill();
        client.waitForFinished();
        qWarning().noquote() << "client hung:" << QString::fromUtf8(client.readAll().right(3000));
        return -1;
    }
    const QByteArray out = early + client.readAll();
    if (output)
        *output = out;
    // Output containing qrc:/ is taken as a warning from the client's own QML documents: it is
    // logged and reported as -2 even when the exit code is 0.
    if (client.exitCode() != 0 || out.contains("qrc:/"))
        qWarning().noquote() << QString::fromUtf8(out.right(4000));
    if (out.contains("qrc:/"))
        return -2;
    return client.exitCode();
}

} // namespace

int run(const TestEnv &env, const QString &body, QByteArray *output, int timeoutMs, const QString &removeAfterStart)
{
    return runDocument(env, script(body), output, timeoutMs, removeAfterStart);
}

int runFile(const TestEnv &env, const QString &name, const QStringList &args, QByteArray *output, int timeoutMs,
    const QString &removeAfterStart)
{
    QFile source(TestEnv::sourceDir() + QStringLiteral("/tests/client/scripts/") + name);
    if (!source.open(QIODevice::ReadOnly))
        return -3;
    QString text = QString::fromUtf8(source.readAll());
    // Each arg() call fills the lowest-numbered placeholder left, so args {"a","b"} turn "%1 %2"
    // first into "a %2" and then into "a b".
    for (const QString &arg : args)
        text = text.arg(arg);
    return runDocument(env, text, output, timeoutMs, removeAfterStart);
}

} // namespace ClientRunner
