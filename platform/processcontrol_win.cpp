/*
 * Windows KeProcessControl. taskkill runs the system command, waits for it without a time limit,
 * and reports 1 when it exits with code 0 and 0 otherwise. A program path is the image name joined
 * to the directory.
 */
#include "processcontrol.h"

#include <QDir>
#include <QProcess>

namespace {

class WindowsProcessControl final : public KeProcessControl
{
public:
    int taskkill(const QString &imageName) override
    {
        QProcess process;
        process.start(QStringLiteral("taskkill"), { QStringLiteral("/im"), imageName, QStringLiteral("/f") });
        process.waitForFinished(-1);
        return process.exitCode() == 0 ? 1 : 0;
    }

    QString programPath(const QString &dir, const QString &imageName) const override
    {
        return QDir(dir).filePath(imageName);
    }
};

} // namespace

KeProcessControl *createSystemProcessControl()
{
    return new WindowsProcessControl;
}
