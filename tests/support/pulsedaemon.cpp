/*
 * Runs a private pulseaudio process for one test and reaches it through the pactl and parec tools.
 * start() builds folders under a temporary directory and launches the daemon with that
 * environment. It reads the daemon's merged output until the startup message, then sets the
 * default sink and, with a microphone, the default source through pactl. Recording runs parec on
 * the sink's monitor: each output chunk is appended to m_samples, and the first loud chunk stamps
 * m_firstSoundAt. exportServer() changes PULSE_SERVER for this process and keeps the value from
 * before the first export, which the destructor restores after stopping the recorder and then the
 * daemon.
 */
#include "pulsedaemon.h"

#include "toneanalysis.h"

#include <QDateTime>

#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>

namespace {

// The daemon's socket lives in this folder, and server() builds its address from the same path, so
// the two must agree.
QString runtimeOf(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("runtime"));
}

} // namespace

PulseDaemon::PulseDaemon() = default;

PulseDaemon::~PulseDaemon()
{
    // The recorder stops before the daemon it reads from. PULSE_SERVER is put back only if
    // exportServer() ever changed it; a variable that was unset before (m_oldServer left null) is
    // unset again.
    stopRecording();
    stop();
    if (m_exported) {
        if (m_oldServer.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", m_oldServer);
    }
}

bool PulseDaemon::installed()
{
    // All three tools must be found on PATH; the first one missing makes the answer false.
    for (const char *tool : { "pulseaudio", "pactl", "parec" })
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

bool PulseDaemon::start(QString *why, bool microphone)
{
    // Stores the reason only when the caller asked for one, and always yields false, so each
    // failure below is a single return.
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    // A second call on a running daemon succeeds at once, and its microphone argument is then
    // ignored.
    if (running())
        return true;
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString runtime = runtimeOf(m_dir);
    // HOME, XDG_RUNTIME_DIR and Pulse's runtime and state paths all point into the temporary
    // folder. PULSE_SERVER is removed so the daemon does not inherit an address that an earlier
    // exportServer() set in this process.
    QDir().mkpath(runtime);
    QDir().mkpath(m_dir.filePath(QStringLiteral("state")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
    env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.filePath(QStringLiteral("state")));
    env.remove(QStringLiteral("PULSE_SERVER"));
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessEnvironment(env);
    // The daemon logs to stderr, and the startup wait below reads that log through the single
    // merged channel.
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    // Left without clients for a while (its test died), it ends by itself.
    QStringList arguments { QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=30"),
        QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=no"),
        QStringLiteral("--high-priority=no"), QStringLiteral("--realtime=no"), QStringLiteral("--log-target=stderr"),
        QStringLiteral("--log-level=info"),
        QStringLiteral("--load=module-native-protocol-unix socket=%1/native auth-anonymous=1").arg(runtime),
        QStringLiteral("--load=module-null-sink sink_name=%1").arg(QLatin1String(kSink)) };
    // The microphone: a tone played into a sink of its own, whose monitor is
    // offered as a source (the daemon's own sine source stalls GStreamer's
    // reader after its first buffers).
    if (microphone)
        arguments << QStringLiteral("--load=module-null-sink sink_name=voice rate=%1 channels=1").arg(kRate)
                  << QStringLiteral("--load=module-sine sink=voice frequency=%1").arg(kSourceHertz)
                  << QStringLiteral("--load=module-remap-source master=voice.monitor source_name=%1")
                         .arg(QLatin1String(kSource));
    m_daemon->start(QStringLiteral("pulseaudio"), arguments);
    if (!m_daemon->waitForStarted(5000))
        return fail(QStringLiteral("pulseaudio does not start: ") + m_daemon->errorString());
    // The daemon says when it takes connections.
    QByteArray log;
    // One deadline covers the whole wait: each waitForReadyRead gets only the time left, so the
    // wait ends within 15 s however many log chunks arrive.
    const QDeadlineTimer deadline(15000);
    while (!log.contains("Daemon startup complete")) {
        // Any of the three ends (daemon gone, time up, no more data) gets one last read, because
        // the message may already sit in arrived output. Only if it is still missing is the daemon
        // stopped, and the last 600 log bytes become the reason.
        if (m_daemon->state() != QProcess::Running || deadline.hasExpired()
            || !m_daemon->waitForReadyRead(int(deadline.remainingTime()))) {
            log += m_daemon->readAll();
            if (log.contains("Daemon startup complete"))
                break;
            stop();
            return fail(QStringLiteral("pulseaudio did not come up: ") + QString::fromLocal8Bit(log.right(600)));
        }
        log += m_daemon->readAll();
    }
    // Its log is not read any more: it goes nowhere.
    m_daemon->setReadChannel(QProcess::StandardOutput);
    // Keeps draining the daemon's output after startup, so the unread log does not pile up in the
    // QProcess buffer.
    QObject::connect(m_daemon.get(), &QProcess::readyRead, m_daemon.get(), [d = m_daemon.get()] { d->readAll(); });
    // A pactl failure means the socket cannot be used, so a daemon that started is torn down all
    // the same.
    if (!pactl({ QStringLiteral("set-default-sink"), QLatin1String(kSink) })
        || (microphone && !pactl({ QStringLiteral("set-default-source"), QLatin1String(kSource) }))) {
        stop();
        return fail(QStringLiteral("pactl cannot reach the daemon"));
    }
    return true;
}

void PulseDaemon::stop()
{
    if (!m_daemon)
        return;
    // terminate() first with 5 s of grace, then kill(). The QProcess is destroyed either way, so
    // running() turns false.
    if (m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(5000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(2000);
        }
    }
    m_daemon.reset();
}

bool PulseDaemon::running() const
{
    return m_daemon && m_daemon->state() == QProcess::Running;
}

QString PulseDaemon::server() const
{
    return QStringLiteral("unix:") + runtimeOf(m_dir) + QStringLiteral("/native");
}

QString PulseDaemon::noServer() const
{
    // Nothing here creates the "nobody" folder, so a client aimed at this address finds no socket.
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("nobody/native"));
}

void PulseDaemon::exportServer(const QString &address)
{
    if (!m_exported) {
        // Only the first export saves the prior value, so repeated exports still restore what was
        // there before any of them.
        m_oldServer = qEnvironmentVariableIsSet("PULSE_SERVER") ? qgetenv("PULSE_SERVER") : QByteArray();
        m_exported = true;
    }
    qputenv("PULSE_SERVER", address.toLocal8Bit());
}

bool PulseDaemon::pactl(const QStringList &arguments, QByteArray *output) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // --server always targets this daemon, whatever PULSE_SERVER holds.
    p.start(QStringLiteral("pactl"), QStringList { QStringLiteral("--server=") + server() } + arguments);
    // Success needs a finish within 10 s, a normal exit and exit code 0. The output, with stdout
    // and stderr merged, is handed back even on failure.
    const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = p.readAll();
    return ok;
}

bool PulseDaemon::startRecording()
{
    // Starting again discards the previous recorder and its samples.
    stopRecording();
    m_samples.clear();
    m_firstSoundAt = 0;
    m_recorder = std::make_unique<QProcess>();
    m_recorder->setReadChannel(QProcess::StandardOutput);
    // The first chunk whose RMS reaches 0.02 of full scale stamps the wall-clock time; later
    // chunks are only appended.
    QObject::connect(m_recorder.get(), &QProcess::readyReadStandardOutput, m_recorder.get(), [this] {
        const QByteArray chunk = m_recorder->readAllStandardOutput();
        m_samples += chunk;
        if (!m_firstSoundAt && ToneAnalysis::rms(chunk) >= 0.02)
            m_firstSoundAt = QDateTime::currentMSecsSinceEpoch();
    });
    m_recorder->start(QStringLiteral("parec"),
        { QStringLiteral("--server=") + server(), QStringLiteral("--device=%1.monitor").arg(QLatin1String(kSink)),
            QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate),
            QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20") });
    if (!m_recorder->waitForStarted(5000))
        return false;
    // A null sink that ran idle renders its first block of two seconds
    // before it takes the recorder's 20 ms: the recording is under way (and
    // prompt) once its first samples are in.
    if (!m_recorder->waitForReadyRead(5000))
        return false;
    // What has arrived so far is the null sink's first block, not anything a test played. Both the
    // samples the handler already appended and any unread output are dropped, so the recording
    // starts at this return.
    m_samples.clear();
    m_recorder->readAllStandardOutput();
    return true;
}

QByteArray PulseDaemon::recorded()
{
    if (m_recorder)
        m_samples += m_recorder->readAllStandardOutput();
    return m_samples;
}

QByteArray PulseDaemon::stopRecording()
{
    if (!m_recorder)
        return m_samples;
    m_samples += m_recorder->readAllStandardOutput();
    // Reads before terminating so that buffered samples are kept, and again after the finish to
    // collect what came in while parec exited.
    m_recorder->terminate();
    if (!m_recorder->waitForFinished(3000)) {
        m_recorder->kill();
        m_recorder->waitForFinished(2000);
    }
    m_samples += m_recorder->readAllStandardOutput();
    // From here on, recorded() and stopRecording() return the kept samples until the next
    // startRecording() clears them.
    m_recorder.reset();
    return m_samples;
}
