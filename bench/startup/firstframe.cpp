/*
 * Measures how long a child program takes from start to its first reported frame. measure launches
 * the program with the given environment and times it until its merged output contains the line
 * "first frame". writeScript writes the QML script that prints that line and quits, and callers
 * pass the script's path in the environment, so the script must be written before any measure.
 * median reduces the collected timings.
 */
#include "firstframe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace FirstFrame {

double measure(const QString &program, const QStringList &arguments, QProcessEnvironment env)
{
    QProcess process;
    // With no DISPLAY variable, the child gets the offscreen platform and the software scene
    // backend so it can draw headless; an existing DISPLAY leaves the environment as given.
    if (!env.contains(QStringLiteral("DISPLAY"))) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    }
    process.setProcessEnvironment(env);
    // Merging standard error into standard output lets the marker be found whichever channel
    // console.log reaches.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray out;
    // The whole buffer is searched each time because the marker may arrive split across two reads;
    // the loop also ends after 20 s with no new output.
    while (!out.contains("first frame") && process.waitForReadyRead(20000))
        out += process.readAll();
    // The clock is read as soon as the marker is seen, before waiting for exit, so the child's
    // shutdown is not counted.
    const double seconds = clock.nsecsElapsed() / 1e9;
    // After printing the marker the script calls Qt.exit(0), and this gives the child up to 20 s
    // to end before the QProcess goes out of scope.
    process.waitForFinished(20000);
    // A timeout or an early exit without the marker prints everything collected and returns -1,
    // which callers treat as failure.
    if (!out.contains("first frame")) {
        std::fprintf(stderr, "%s never showed a frame:\n%s\n", qPrintable(program), out.constData());
        return -1;
    }
    return seconds;
}

QString writeScript(const QString &path, const QString &condition)
{
    QFile script(path);
    // If the file cannot be opened, nothing is written but the path is still returned.
    if (script.open(QIODevice::WriteOnly))
        script.write(QStringLiteral("import QtQuick 2.15\nQtObject {\n"
                                    "    property var conn: Connections {\n"
                                    "        target: automationRoot\n"
                                    "        function onFrameSwapped() {\n"
                                    "            if (%1) { console.log(\"first frame\"); Qt.exit(0) }\n"
                                    "        }\n"
                                    "    }\n}\n")
                         .arg(condition)
                         .toUtf8());
    return path;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Even counts take the upper middle: with 4 sorted values, index 2 is returned. An empty
    // vector gives 0.
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace FirstFrame
