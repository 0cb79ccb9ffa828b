#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The lesson programs the client has started. They belong to the process,
// not to the page that started them: a page that closes must not take the
// running classroom with it, and the client never waits for them at exit.
class KeChildPrograms : public QObject
{
    Q_OBJECT
public:
    // How a program ended.
    struct Ending
    {
        int exitCode = 0;
        bool crashed = false;
        // The last line the program wrote on standard error (UTF-8, trimmed,
        // control characters removed, at most kReasonChars); empty when none.
        QString lastErrorLine;
    };
    // A program that cannot run its lesson ends with this code and says why
    // on its last line of standard error.
    static constexpr int kFailureExitCode = 2;
    static constexpr int kReasonChars = 300;

    static KeChildPrograms *instance();

    // The last non-empty line of a program's standard error output, cleaned
    // for showing to the user.
    static QString lastLineOf(const QByteArray &errorOutput);

    // Starts program and waits up to startMs for it to run. onFinished is
    // called when it ends, unless context is gone by then. False, with the
    // reason in error, when it could not start.
    bool start(const QString &program, const QStringList &arguments, const QString &workingDirectory, int startMs,
        QObject *context, std::function<void()> onFinished, QString *error);

    // The same for a program image of the system ("duoroom.exe") in dir,
    // started there; a failure is logged.
    bool startImage(const QString &dir, const QString &image, const QStringList &arguments, int startMs,
        QObject *context, std::function<void()> onFinished, QString *error);

    // startImage for a program that reads launchFile (empty: none). The file
    // holds the token: it goes once the program has ended, unless a later
    // launch has written it again meanwhile, or at once when the program
    // cannot start. afterEnd runs when the program has ended, with how it
    // ended; the tail of its standard error is kept for that.
    bool startWithLaunchFile(const QString &dir, const QString &image, const QStringList &arguments, int startMs,
        const QString &launchFile, std::function<void(const Ending &)> afterEnd, QString *error);

    // Programs started and still running.
    int running() const;

signals:
    void programStarted(const QString &program);

private:
    explicit KeChildPrograms(QObject *parent = nullptr);
    bool run(const QString &program, const QStringList &arguments, const QString &workingDirectory, int startMs,
        QObject *context, bool keepErrorTail, std::function<void(const Ending &)> onFinished, QString *error);
};
