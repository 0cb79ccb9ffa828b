#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A temporary HOME and application directory for one test, with Qt's
// standard paths in test mode.
class TestEnv
{
public:
    TestEnv();
    ~TestEnv();

    QString home() const { return m_home.path(); }
    QString appDir() const; // <home>/app, created
    // Copies a built program into appDir() (where it looks for its run
    // configuration), returns its path there.
    QString installProgram(const QString &name) const;
    // The environment for one of our programs started by a test: this HOME,
    // a runtime folder of its own (each program's single-instance guard lives
    // there, not beside another run's), headless (offscreen, software
    // rendering) unless the variable named by platformVariable names another
    // platform for a run that takes pictures.
    QProcessEnvironment programEnvironment(const char *platformVariable = nullptr) const;
    // Writes a file (creating folders), returns its path.
    QString writeFile(const QString &relativePath, const QByteArray &content) const;

    // Where the built programs are (build/bin) and the source tree.
    static QString binDir();
    // A stand-in under every lesson program's name (build/bin/standins): it
    // records how it was started instead of running the lesson.
    static QString standInDir();
    static QString sourceDir();

private:
    QTemporaryDir m_home;
    QByteArray m_oldHome;
};
