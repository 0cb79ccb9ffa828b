#include "processcontrol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcProcess, "ke.process")

namespace {

// "roomview.exe" names the program "roomview" here.
QString unixName(const QString &imageName)
{
    QString name = QFileInfo(imageName).fileName();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

// The program name of a process: the file name of its executable, or its
// command name (15 characters at most) when the executable cannot be read.
QString processName(const QString &pidDir)
{
    const QString exe = QFile::symLinkTarget(pidDir + QStringLiteral("/exe"));
    if (!exe.isEmpty()) {
        QString name = QFileInfo(exe).fileName();
        if (name.endsWith(QLatin1String(" (deleted)")))
            name.chop(10);
        return name;
    }
    QFile comm(pidDir + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll()).trimmed();
    return QString();
}

class UnixProcessControl final : public KeProcessControl
{
public:
    int taskkill(const QString &imageName) override
    {
        const QString wanted = unixName(imageName);
        if (wanted.isEmpty())
            return 0;
        const uid_t me = ::getuid();
        const pid_t self = ::getpid();
        QList<pid_t> victims;
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : pids) {
            bool ok = false;
            const pid_t pid = entry.toInt(&ok);
            if (!ok || pid == self)
                continue;
            const QString dir = QStringLiteral("/proc/") + entry;
            struct stat st;
            if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || st.st_uid != me)
                continue;
            const QString name = processName(dir);
            // comm is cut to 15 characters; compare on what it keeps.
            if (name == wanted || (name.size() == 15 && wanted.startsWith(name)))
                victims << pid;
        }
        for (pid_t pid : victims)
            ::kill(pid, SIGKILL);

        // taskkill returns when the processes are gone; do the same, briefly.
        QElapsedTimer waited;
        waited.start();
        for (pid_t pid : victims) {
            while (::kill(pid, 0) == 0 && waited.elapsed() < 2000) {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
                if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "))
                    break; // a zombie waits for its parent only
                QThread::msleep(5);
            }
        }
        qCInfo(lcProcess) << "taskkill /im" << imageName << "/f ended" << victims.size();
        return victims.size();
    }

    QString programPath(const QString &dir, const QString &imageName) const override
    {
        return QDir(dir).filePath(unixName(imageName));
    }
};

} // namespace

KeProcessControl *createSystemProcessControl()
{
    return new UnixProcessControl;
}
