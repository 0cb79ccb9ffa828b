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
    static KeChildPrograms *instance();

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
    // cannot start. afterEnd runs when the program has ended.
    bool startWithLaunchFile(const QString &dir, const QString &image, const QStringList &arguments, int startMs,
        const QString &launchFile, std::function<void()> afterEnd, QString *error);

    // Programs started and still running.
    int running() const;

signals:
    void programStarted(const QString &program);

private:
    explicit KeChildPrograms(QObject *parent = nullptr);
};
