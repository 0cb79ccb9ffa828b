#include "kechildprograms.h"

#include "keclientlog.h"
#include "kelaunchfiles.h"

#include <processcontrol.h>

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

KeChildPrograms *KeChildPrograms::instance()
{
    // Never destroyed: destroying a QProcess kills its program.
    static KeChildPrograms *programs = new KeChildPrograms;
    return programs;
}

KeChildPrograms::KeChildPrograms(QObject *parent)
    : QObject(parent)
{ }

bool KeChildPrograms::start(const QString &program, const QStringList &arguments, const QString &workingDirectory,
    int startMs, QObject *context, std::function<void()> onFinished, QString *error)
{
    if (!QFileInfo(program).isExecutable()) {
        if (error)
            *error = QStringLiteral("no program at ") + program;
        return false;
    }
    auto *process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(workingDirectory);
    // The programs write their own logs; nobody reads their output here.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QPointer<QObject> watcher(context);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
        [process, watcher, onFinished](int code, QProcess::ExitStatus status) {
            qCDebug(lcClient) << "KeChildPrograms:" << process->program() << "ended" << code << status;
            process->deleteLater();
            if (watcher && onFinished)
                onFinished();
        });
    process->start();
    if (!process->waitForStarted(startMs)) {
        if (error)
            *error = process->errorString();
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            // Still starting after the limit: it is not ours to keep.
            process->kill();
            process->waitForFinished(1000);
        }
        process->deleteLater();
        return false;
    }
    emit programStarted(program);
    return true;
}

bool KeChildPrograms::startImage(const QString &dir, const QString &image, const QStringList &arguments, int startMs,
    QObject *context, std::function<void()> onFinished, QString *error)
{
    const QString program = KeProcessControl::instance().programPath(dir, image);
    QString why;
    const bool ok = start(program, arguments, dir, startMs, context, std::move(onFinished), &why);
    if (!ok)
        qCWarning(lcClient).noquote() << "KeChildPrograms: cannot start" << program << why;
    if (error)
        *error = why;
    return ok;
}

int KeChildPrograms::running() const
{
    int n = 0;
    for (QProcess *p : findChildren<QProcess *>())
        if (p->state() != QProcess::NotRunning)
            ++n;
    return n;
}

bool KeChildPrograms::startWithLaunchFile(const QString &dir, const QString &image, const QStringList &arguments,
    int startMs, const QString &launchFile, std::function<void()> afterEnd, QString *error)
{
    // Removing the file does not depend on the page that started the program:
    // the file goes also when that page is gone by then.
    const std::function<void()> removeLaunchFile
        = launchFile.isEmpty() ? std::function<void()>() : KeLaunchFiles::removerAfterRun(launchFile);
    std::function<void()> onEnd = [removeLaunchFile, afterEnd] {
        if (removeLaunchFile)
            removeLaunchFile();
        if (afterEnd)
            afterEnd();
    };
    const bool started = startImage(dir, image, arguments, startMs, this, onEnd, error);
    if (!started && removeLaunchFile)
        removeLaunchFile(); // nobody will read it
    return started;
}
