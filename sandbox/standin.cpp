// kelo-standin: takes the place of a lesson program from outside the suite
// (the classrooms, the players, the old courseware viewer). Copied into the
// program folder under each program's name, it records how it was started
// and what it found, then ends after a while like a short lesson would.
//
// One JSON line per start is appended to $KE_STANDIN_LOG (default
// "standin.log" beside the program): name, arguments, working directory and
// every launch file under Documents/Kelo/temp/ with its bytes in Base64.
// KE_STANDIN_MS sets how long it runs (default 3000 ms); KE_STANDIN_EXIT its
// exit code; KE_STANDIN_STDERR a text written on standard error (as UTF-8,
// with a line end) just before it ends, as a classroom that gives up says why.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStandInProgram, "ke.standin")

namespace {

const char *const kLaunchFiles[] = { "stutemp.ini", "stutempattend.ini", "miniStuTemp.ini", "MiniStuTempAttend.ini",
    "courware.ini", "miniCourware.ini", "stuconfig.ini" };

// One write with O_APPEND: lines of stand-ins running side by side never mix.
bool appendLine(const QString &path, const QByteArray &line)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return false;
    const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
    return written == line.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();

    QJsonObject files;
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Kelo/temp/";
    for (const char *file : kLaunchFiles) {
        QFile f(temp + QLatin1String(file));
        if (f.open(QIODevice::ReadOnly))
            files.insert(QLatin1String(file), QString::fromLatin1(f.readAll().toBase64()));
    }
    const QJsonObject record { { "name", name }, { "arguments", QJsonArray::fromStringList(app.arguments().mid(1)) },
        { "workingDirectory", QDir::currentPath() }, { "pid", qint64(QCoreApplication::applicationPid()) },
        { "files", files } };
    QString log = qEnvironmentVariable("KE_STANDIN_LOG");
    if (log.isEmpty())
        log = QCoreApplication::applicationDirPath() + "/standin.log";
    if (!appendLine(log, QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n'))
        qCWarning(lcStandInProgram, "kelo-standin: cannot write %s", qPrintable(log));

    bool ok = false;
    int ms = qEnvironmentVariableIntValue("KE_STANDIN_MS", &ok);
    if (!ok || ms < 0)
        ms = 3000;
    const int code = qEnvironmentVariableIntValue("KE_STANDIN_EXIT");
    const QByteArray lastWords = qgetenv("KE_STANDIN_STDERR");
    QTimer::singleShot(ms, &app, [code, lastWords] {
        if (!lastWords.isEmpty()) {
            std::fwrite(lastWords.constData(), 1, size_t(lastWords.size()), stderr);
            std::fputc('\n', stderr);
            std::fflush(stderr);
        }
        QCoreApplication::exit(code);
    });
    return app.exec();
}
