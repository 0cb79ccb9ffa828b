#pragma once

#include <testenv.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

// The real live classroom under one of its four names, installed in a test
// HOME's program folder with the hands-up plug-in beside it, on a launch file
// written where the client writes it, driven by a script beside this test
// with some of its text replaced. Its output's script lines ("LIVEROOM ...")
// are collected.
class LiveRoomRun
{
public:
    // Intervals for tests: a lost link is noticed within a second.
    static constexpr const char *kTiming = "heartbeat=200,reconnect=100,udpPoll=5,watchdog=800,connectWait=2000,"
                                           "reconnectWait=1000,pump=10,resend=200,entry=500";

    LiveRoomRun(const TestEnv &env, const QString &program, const QString &launchFile, const QByteArray &launchText,
        const QList<QPair<QByteArray, QByteArray>> &replacements,
        const QString &scriptName = QStringLiteral("liveroom.qml"))
    {
        env.writeFile(QStringLiteral("Documents/Kelo/temp/") + launchFile, launchText);
        QFile source(TestEnv::sourceDir() + QStringLiteral("/tests/liveroom/") + scriptName);
        if (!source.open(QIODevice::ReadOnly))
            qFatal("%s: %s", qPrintable(scriptName), qPrintable(source.errorString()));
        QByteArray text = source.readAll();
        for (const auto &r : replacements)
            text.replace(r.first, r.second);
        const QString script = env.writeFile(program + QStringLiteral(".qml"), text);
        // Headless, unless a run for pictures names another platform.
        QProcessEnvironment e = env.programEnvironment("KE_LIVEROOM_QPA");
        e.insert(QStringLiteral("KE_AUTOMATION"), script);
        e.insert(QStringLiteral("KE_ROOM_TIMING"), QString::fromLatin1(kTiming));
        if (!e.contains(QStringLiteral("KE_LIVEROOM_END_DELAY")))
            e.insert(QStringLiteral("KE_LIVEROOM_END_DELAY"), QStringLiteral("300"));
        m_process.setProcessEnvironment(e);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += m_process.readAll(); });
        // A run configuration whose services are not there, unless the test wrote one.
        if (!QFileInfo::exists(env.appDir() + QStringLiteral("/Dezed.dll"))) {
            env.writeFile(QStringLiteral("app/Dezed.dll"),
                "[EnvironmentType]\ntype=1\n[Study]\nformal=127.0.0.1:9\n[V2.4]\nformal=127.0.0.1:9/v2.4\n");
        }
        const QString plugin = QStringLiteral("/libKeHandsUpManager.so");
        QFile::remove(env.appDir() + plugin);
        QFile::copy(TestEnv::binDir() + plugin, env.appDir() + plugin);
        m_path = env.appDir() + QLatin1Char('/') + program;
        QFile::remove(m_path);
        QFile::copy(TestEnv::binDir() + QLatin1Char('/') + program, m_path);
        m_process.start(m_path, QStringList());
    }
    ~LiveRoomRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString path() const { return m_path; }
    QProcess &process() { return m_process; }
    bool has(const QString &line) const { return lines().contains(line); }
    bool hasPrefix(const QString &head) const
    {
        for (const QString &l : lines())
            if (l.startsWith(head))
                return true;
        return false;
    }
    QString line(const QString &head) const
    {
        for (const QString &l : lines())
            if (l.startsWith(head))
                return l.mid(head.size()).trimmed();
        return QString();
    }
    QStringList lines() const
    {
        QStringList out;
        for (const QString &l : QString::fromUtf8(m_output).split(QLatin1Char('\n'))) {
            const int at = l.indexOf(QLatin1String("LIVEROOM "));
            if (at >= 0)
                out << l.mid(at + 9).trimmed();
        }
        return out;
    }
    QString output() const { return QString::fromUtf8(m_output); }
    // The end of the program's day log beside it, for a failure.
    QString log() const
    {
        QString text;
        for (const QFileInfo &f : QDir(QFileInfo(m_path).absolutePath()).entryInfoList({ QStringLiteral("*.log") })) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll().right(8000));
        }
        return text;
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // The QML warnings of the window or the script: a warning names its
    // document and line ("...qml:12: ..."); the script's own lines name it
    // otherwise.
    QString warnings() const
    {
        const QRegularExpression warning(QStringLiteral("\\.qml:\\d"));
        QStringList out;
        for (const QString &l : output().split(QLatin1Char('\n')))
            if (l.contains(warning))
                out << l;
        return out.join(QLatin1Char('\n'));
    }

private:
    QProcess m_process;
    QByteArray m_output;
    QString m_path;
};

// How a copy of the classroom that cannot go on ended: installed as `program`
// in the test HOME's program folder and run with `arguments` to its end.
struct LiveRoomEnd
{
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QStringList errorLines; // its standard error, the reason last
};

inline LiveRoomEnd runToItsEnd(const TestEnv &env, const QString &program, const QStringList &arguments = {})
{
    const QString path = env.appDir() + QLatin1Char('/') + program;
    QFile::remove(path);
    QFile::copy(TestEnv::binDir() + QStringLiteral("/liveroom"), path);
    QProcess room;
    room.setProcessEnvironment(env.programEnvironment());
    room.start(path, arguments);
    LiveRoomEnd end;
    end.finished = room.waitForFinished(30000);
    if (!end.finished) {
        room.kill();
        room.waitForFinished(5000);
    }
    end.status = room.exitStatus();
    end.code = room.exitCode();
    end.errorLines = QString::fromUtf8(room.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return end;
}
