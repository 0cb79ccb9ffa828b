/*
 * Starts lesson programs as QProcess children of one KeChildPrograms object that is never
 * destroyed, so they outlive the page that asked for them. start and startImage wrap run, the
 * single place that checks the program file, wires the end handler and waits for the start.
 * startWithLaunchFile also removes a launch file and keeps the tail of standard error, which
 * lastLineOf turns into a one-line reason inside the Ending. A caller's callback runs only while
 * its context object still exists. Each QProcess schedules its own deletion once it has ended or
 * failed to start.
 */
#include "kechildprograms.h"

#include "keclientlog.h"
#include "kelaunchfiles.h"

#include <processcontrol.h>

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

#include <memory>

// Built on first call; as parent of every QProcess it keeps the started programs alive for the
// life of the client.
KeChildPrograms *KeChildPrograms::instance()
{
    // Never destroyed: destroying a QProcess kills its program.
    static KeChildPrograms *programs = new KeChildPrograms;
    return programs;
}

KeChildPrograms::KeChildPrograms(QObject *parent)
    : QObject(parent)
{ }

namespace {

// Enough for a last line; the rest of a long-running program's log is not kept.
constexpr int kErrorTailBytes = 8192;

} // namespace

// Walks the lines from the last one backwards and returns the first that is still non-empty after
// controls and format characters are dropped and whitespace is trimmed. A trailing newline yields
// an empty last piece that is skipped, and empty or all-blank input gives an empty string.
QString KeChildPrograms::lastLineOf(const QByteArray &errorOutput)
{
    const QList<QByteArray> lines = errorOutput.split('\n');
    for (int i = lines.size() - 1; i >= 0; --i) {
        const QString decoded = QString::fromUtf8(lines.at(i));
        QString line;
        line.reserve(decoded.size());
        for (const QChar c : decoded) {
            // Terminal escapes and other controls have no place in a message box.
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
                continue;
            line.append(c);
        }
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // A 301-character line is cut to 300 characters plus an ellipsis. When the character at
        // index 299 opens a surrogate pair, the cut moves to 299 so no lone half is left.
        if (line.size() > kReasonChars) {
            int cut = kReasonChars;
            if (line.at(cut - 1).isHighSurrogate())
                --cut;
            line = line.left(cut) + QStringLiteral("…");
        }
        return line;
    }
    return QString();
}

// Adapts a no-argument callback to run's Ending form and never keeps the error tail, so standard
// error goes to the null device.
bool KeChildPrograms::start(const QString &program, const QStringList &arguments, const QString &workingDirectory,
    int startMs, QObject *context, std::function<void()> onFinished, QString *error)
{
    return run(
        program, arguments, workingDirectory, startMs, context, false,
        [onFinished](const Ending &) {
            if (onFinished)
                onFinished();
        },
        error);
}

bool KeChildPrograms::run(const QString &program, const QStringList &arguments, const QString &workingDirectory,
    int startMs, QObject *context, bool keepErrorTail, std::function<void(const Ending &)> onFinished, QString *error)
{
    // The file check comes first, so a missing program fails with a readable reason before any
    // QProcess exists.
    if (!QFileInfo(program).isExecutable()) {
        if (error)
            *error = QStringLiteral("no program at ") + program;
        return false;
    }
    // Parented to the singleton, which running() relies on through findChildren and which keeps
    // the process from being destroyed with the caller.
    auto *process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(workingDirectory);
    // The programs write their own logs; nobody reads their output here,
    // except the end of standard error of a lesson program, where it says why
    // it could not hold the lesson.
    process->setStandardOutputFile(QProcess::nullDevice());
    // Allocated even when unused, so the read handler and the end handler share one buffer.
    auto tail = std::make_shared<QByteArray>();
    if (keepErrorTail) {
        // Makes standard error the read channel; the handler below drains it in chunks as they
        // arrive.
        process->setReadChannel(QProcess::StandardError);
        connect(process, &QProcess::readyReadStandardError, this, [process, tail] {
            tail->append(process->readAllStandardError());
            // Keeps only the newest kErrorTailBytes: with 10000 bytes buffered, the first 1808 are
            // removed.
            if (tail->size() > kErrorTailBytes)
                tail->remove(0, tail->size() - kErrorTailBytes);
        });
    } else {
        process->setStandardErrorFile(QProcess::nullDevice());
    }
    // A weak pointer, so the end handler can tell whether the caller's context was destroyed in
    // the meantime.
    QPointer<QObject> watcher(context);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
        [process, watcher, onFinished, tail, keepErrorTail](int code, QProcess::ExitStatus status) {
            qCDebug(lcClient) << "KeChildPrograms:" << process->program() << "ended" << code << status;
            Ending ending;
            ending.exitCode = code;
            ending.crashed = status != QProcess::NormalExit;
            // Bytes still buffered at the end are read before the last line is taken, so a message
            // written just before exit is not lost.
            if (keepErrorTail) {
                tail->append(process->readAllStandardError());
                ending.lastErrorLine = lastLineOf(*tail);
            }
            // Deleted later, not at once, because this runs inside the process's own signal.
            process->deleteLater();
            // A gone context skips only the callback; the cleanup above has already happened.
            if (watcher && onFinished)
                onFinished(ending);
        });
    process->start();
    if (!process->waitForStarted(startMs)) {
        if (error)
            *error = process->errorString();
        // Disconnected first, so killing a late starter cannot reach the end handler and call back
        // for a program reported as not started.
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            // Still starting after the limit: it is not ours to keep.
            process->kill();
            // Waits at most one second for the kill before the object is scheduled for deletion.
            process->waitForFinished(1000);
        }
        process->deleteLater();
        return false;
    }
    // Emitted only after a successful start.
    emit programStarted(program);
    return true;
}

bool KeChildPrograms::startImage(const QString &dir, const QString &image, const QStringList &arguments, int startMs,
    QObject *context, std::function<void()> onFinished, QString *error)
{
    // The image is resolved to a path inside dir by KeProcessControl, and dir also becomes the
    // working directory.
    const QString program = KeProcessControl::instance().programPath(dir, image);
    QString why;
    const bool ok = start(program, arguments, dir, startMs, context, std::move(onFinished), &why);
    if (!ok)
        qCWarning(lcClient).noquote() << "KeChildPrograms: cannot start" << program << why;
    // error is written on success too, then with the empty reason.
    if (error)
        *error = why;
    return ok;
}

// Counts only children still starting or running; processes that have ended but still await
// deleteLater are not counted.
int KeChildPrograms::running() const
{
    int n = 0;
    for (QProcess *p : findChildren<QProcess *>())
        if (p->state() != QProcess::NotRunning)
            ++n;
    return n;
}

bool KeChildPrograms::startWithLaunchFile(const QString &dir, const QString &image, const QStringList &arguments,
    int startMs, const QString &launchFile, std::function<void(const Ending &)> afterEnd, QString *error)
{
    // Removing the file does not depend on the page that started the program:
    // the file goes also when that page is gone by then.
    const std::function<void()> removeLaunchFile
        = launchFile.isEmpty() ? std::function<void()>() : KeLaunchFiles::removerAfterRun(launchFile);
    // The launch file is removed before afterEnd sees how the program ended.
    std::function<void(const Ending &)> onEnd = [removeLaunchFile, afterEnd](const Ending &ending) {
        if (removeLaunchFile)
            removeLaunchFile();
        if (afterEnd)
            afterEnd(ending);
    };
    const QString program = KeProcessControl::instance().programPath(dir, image);
    QString why;
    // This singleton is the context, so onEnd runs whenever the program ends, whatever became of
    // the page that started it; the error tail is kept for the Ending.
    const bool started = run(program, arguments, dir, startMs, this, true, onEnd, &why);
    if (!started) {
        qCWarning(lcClient).noquote() << "KeChildPrograms: cannot start" << program << why;
        if (removeLaunchFile)
            removeLaunchFile(); // nobody will read it
    }
    if (error)
        *error = why;
    return started;
}
