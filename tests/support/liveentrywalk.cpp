/*
 * Drives one end-to-end walk from the client into the classroom with real processes. start()
 * copies the client, the classroom program under three names and the plug-in into the application
 * directory, then launches the sandbox and reads its base URL from its output. run() must come
 * after start(), since the script it writes needs that URL. Each run() fills the automation script
 * with a fresh output folder, the URL and the lesson kind, starts the client, and polls that
 * folder for the classroom's report or a failure file. It then has the sandbox end the lesson
 * through request() and waits for the client to exit, with waitUntil() turning the event loop in
 * 20 ms slices so that process output and network replies keep moving.
 */
#include "liveentrywalk.h"

#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTimer>

namespace {

// Empty both for a missing file and for an empty one, so callers treat either as nothing written
// yet.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Terminates first, then kills after 5 s; it does nothing for a process that has already ended.
void stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

LiveEntryWalk::LiveEntryWalk(const TestEnv &env)
    : m_env(env)
{ }

LiveEntryWalk::~LiveEntryWalk()
{
    // The sandbox process exists only once start() has run, and it is stopped together with the
    // walk.
    if (m_sandbox)
        stop(*m_sandbox);
}

bool LiveEntryWalk::waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // After ms have passed, done() is asked once more, so a condition met during the last
        // slice still counts.
        if (clock.elapsed() > ms)
            return done();
        // Woken by events, or at the latest after a short while to look again.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QJsonObject LiveEntryWalk::request(const QByteArray &method, const QString &path, int *status) const
{
    // A fresh manager is made per call; waitUntil turns the event loop so that the reply can
    // finish.
    QNetworkAccessManager net;
    QNetworkRequest r(QUrl(m_baseUrl + path));
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = net.sendCustomRequest(r, method, QByteArray());
    // When 10 s pass first, the reply is read unfinished, and abort() ends it before it is
    // deleted.
    waitUntil([reply] { return reply->isFinished(); }, 10000);
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->abort();
    delete reply;
    return answer;
}

bool LiveEntryWalk::start(QString *why)
{
    const QString bin = TestEnv::binDir();
    const QString app = m_env.appDir();
    m_env.installProgram(QStringLiteral("kelostudent"));
    // The classroom program under the students' names, with the hands-up
    // plug-in beside it.
    for (const char *name : { "minduoroom", "duoroom", "skyclass" }) {
        QFile::remove(app + QLatin1Char('/') + QLatin1String(name));
        if (!QFile::copy(bin + QStringLiteral("/liveroom"), app + QLatin1Char('/') + QLatin1String(name))) {
            *why = QStringLiteral("no classroom program at ") + bin + QStringLiteral("/liveroom");
            return false;
        }
    }
    QFile::remove(app + QStringLiteral("/libKeHandsUpManager.so"));
    QFile::copy(bin + QStringLiteral("/libKeHandsUpManager.so"), app + QStringLiteral("/libKeHandsUpManager.so"));

    m_sandbox = std::make_unique<QProcess>();
    m_sandbox->setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the sandbox pick its port; it prints the address after "listening on ".
    m_sandbox->start(bin + QStringLiteral("/kelo-sandbox"),
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--config-dir"), app,
            QStringLiteral("--media-teacher"), QStringLiteral("--teacher-stroke-ms"), QStringLiteral("300") });
    // Ready once it prints "classroom server on", or given up when it exits; all output read on
    // the way is kept for the error text.
    const bool up = waitUntil(
        [this] {
            m_sandboxOutput += m_sandbox->readAll();
            return m_sandboxOutput.contains("classroom server on") || m_sandbox->state() == QProcess::NotRunning;
        },
        20000);
    const int at = m_sandboxOutput.indexOf("listening on ");
    // The start also fails without the listening line, since no base URL could be read.
    if (!up || at < 0 || m_sandbox->state() == QProcess::NotRunning) {
        *why = QStringLiteral("the sandbox did not start: ") + QString::fromUtf8(m_sandboxOutput.right(2000));
        return false;
    }
    const int end = m_sandboxOutput.indexOf('\n', at);
    // 13 is the length of "listening on ", so the URL is the rest of that line, trimmed of any
    // carriage return.
    m_baseUrl = QString::fromUtf8(m_sandboxOutput.mid(at + 13, end - at - 13)).trimmed();
    return true;
}

// SmallClass, and any value outside the enum, fall through to "smallClass".
QString LiveEntryWalk::kindName(Lesson lesson)
{
    switch (lesson) {
    case Lesson::SmallClass:
        break;
    case Lesson::OneToOne:
        return QStringLiteral("oneToOne");
    case Lesson::Schedule:
        return QStringLiteral("schedule");
    case Lesson::ScheduleRefused:
        return QStringLiteral("scheduleRefused");
    }
    return QStringLiteral("smallClass");
}

LiveEntryWalk::Result LiveEntryWalk::run(Lesson lesson, int timeoutMs)
{
    Result result;
    // Each run gets its own folder, walk1, walk2 and so on, cleared first so that no file from an
    // earlier walk is taken for this one's report.
    const QString out = m_env.home() + QStringLiteral("/walk%1").arg(++m_runs);
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QFile source(TestEnv::sourceDir() + QStringLiteral("/tests/client/scripts/liveentry.qml"));
    if (!source.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("no script");
        return result;
    }
    // The script's %1, %2 and %3 become the output folder, the sandbox URL and the lesson kind.
    const QString script = m_env.writeFile(QStringLiteral("liveentry.qml"),
        QString::fromUtf8(source.readAll()).arg(out, m_baseUrl, kindName(lesson)).toUtf8());

    QProcess client;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    e.insert(QStringLiteral("HOME"), m_env.home());
    // Each program's single-instance guard lives here, not beside another run's.
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_env.home());
    e.insert(QStringLiteral("KE_AUTOMATION"), script);
    e.insert(QStringLiteral("QML_XHR_ALLOW_FILE_READ"), QStringLiteral("1"));
    e.insert(QStringLiteral("QML_XHR_ALLOW_FILE_WRITE"), QStringLiteral("1"));
    e.insert(QStringLiteral("KE_PING_STANDIN"), TestEnv::sourceDir() + QStringLiteral("/sandbox/lan"));
    // The small-class screens hold a web page.
    e.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    e.insert(
        QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu --disable-background-networking"));
    client.setProcessEnvironment(e);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(m_env.appDir() + QStringLiteral("/kelostudent"), QStringList());
    if (!client.waitForStarted(10000)) {
        result.error = QStringLiteral("the client did not start");
        return result;
    }
    // The client's failure note wins over the classroom's; the result is empty while neither has
    // been written.
    const auto failed = [&out] {
        const QByteArray a = fileBytes(out + QStringLiteral("/failed-client.txt"));
        const QByteArray b = fileBytes(out + QStringLiteral("/failed-classroom.txt"));
        return QString::fromUtf8(a.isEmpty() ? b : a);
    };
    const QString report = out + QStringLiteral("/classroom.json");
    // A refused lesson never reaches a classroom, so success here means a zero exit with
    // message.txt written, and the sandbox room is not touched.
    if (lesson == Lesson::ScheduleRefused) {
        // The client ends by itself once it has shown why and reloaded.
        waitUntil(
            [&] {
                result.clientOutput += client.readAll();
                return client.state() == QProcess::NotRunning;
            },
            timeoutMs);
        if (client.state() != QProcess::NotRunning)
            stop(client);
        result.clientOutput += client.readAll();
        // A client that crashed or was killed reports -1 rather than an exit code.
        result.clientExit = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
        result.message = QString::fromUtf8(fileBytes(out + QStringLiteral("/message.txt")));
        if (result.clientExit != 0 || result.message.isEmpty())
            result.error = QStringLiteral("the client ended with %1: %2").arg(result.clientExit).arg(failed());
        return result;
    }
    // Waits for a complete report, the client's end or a failure note, whichever comes first, up
    // to timeoutMs.
    waitUntil(
        [&] {
            result.clientOutput += client.readAll();
            // Written in steps: whole once it reads as JSON.
            return !QJsonDocument::fromJson(fileBytes(report)).object().isEmpty()
                || client.state() == QProcess::NotRunning || !failed().isEmpty();
        },
        timeoutMs);
    // Read whether or not the report arrived; a missing click.txt gives 0.
    result.clickAt = fileBytes(out + QStringLiteral("/click.txt")).trimmed().toLongLong();
    if (QFile::exists(report)) {
        result.classroom = QJsonDocument::fromJson(fileBytes(report)).object();
        if (result.classroom.isEmpty())
            result.error
                = QStringLiteral("the classroom's report is not JSON: ") + QString::fromUtf8(fileBytes(report));
        // Together with clickAt this gives msToFirstFrame(): a click at 1000 and a first frame at
        // 3500 give 2500 ms.
        result.firstFrameAt = qint64(result.classroom.value(QStringLiteral("firstFrameAt")).toDouble());
        result.boardHistory = out + QStringLiteral("/board-history.png");
        result.boardLive = out + QStringLiteral("/board-live.png");
        const QString room = result.classroom.value(QStringLiteral("roomId")).toString();
        // The room state is fetched before the finish request, so it shows the lesson still under
        // way.
        result.room
            = request("GET", QStringLiteral("/sandbox/room?lessonId=") + room).value(QStringLiteral("data")).toObject();
        int status = 0;
        request("POST", QStringLiteral("/sandbox/room/finish?lessonId=") + room, &status);
        // Only an HTTP 200 from the finish request counts as the teacher ending the lesson.
        result.finishedByTeacher = status == 200;
    } else {
        result.error = failed().isEmpty() ? QStringLiteral("the classroom reported nothing") : failed();
    }
    // Once the lesson has ended, the client reloads and exits by itself; 60 s are allowed for
    // that.
    waitUntil(
        [&] {
            result.clientOutput += client.readAll();
            return client.state() == QProcess::NotRunning;
        },
        60000);
    // A client that had to be stopped is recorded as the error only when nothing earlier went
    // wrong, so the first cause is kept.
    if (client.state() != QProcess::NotRunning) {
        stop(client);
        if (result.error.isEmpty())
            result.error = QStringLiteral("the client did not end after the lesson");
    }
    result.clientOutput += client.readAll();
    result.clientExit = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    // In the same way, a nonzero exit is reported only when no earlier error was set.
    if (result.error.isEmpty() && result.clientExit != 0)
        result.error = QStringLiteral("the client ended with %1: %2").arg(result.clientExit).arg(failed());
    return result;
}
