#pragma once

#include <QString>
#include <QStringList>

// Starting and ending the programs of the suite by their Windows image names
// ("roomview.exe"). The process-wide instance can be replaced by tests.
class KeProcessControl
{
public:
    virtual ~KeProcessControl();

    // "taskkill /im <imageName> /f": ends every process of that image that the
    // user owns and waits until the command is done. Returns how many ended.
    virtual int taskkill(const QString &imageName) = 0;

    // The file that holds a program image on this system, in directory dir.
    virtual QString programPath(const QString &dir, const QString &imageName) const = 0;

    // Starts a program detached (never waited for); false when it could not start.
    virtual bool startDetached(
        const QString &program, const QStringList &arguments, const QString &workingDirectory = QString());

    static KeProcessControl &instance();
    // Tests install their own; nullptr restores the system one. Not owned.
    static void setInstance(KeProcessControl *control);
};

// The implementation for this operating system.
KeProcessControl *createSystemProcessControl();
