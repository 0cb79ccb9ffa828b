/*
 * Holds the process-wide KeProcessControl: the test-installed one when set, otherwise the system
 * one, built once on first use and kept until exit. Starting detached goes straight to QProcess.
 */
#include "processcontrol.h"

#include <QProcess>
#include <memory>

namespace {
KeProcessControl *g_override = nullptr;
}

KeProcessControl::~KeProcessControl() = default;

bool KeProcessControl::startDetached(
    const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    return QProcess::startDetached(program, arguments, workingDirectory);
}

KeProcessControl &KeProcessControl::instance()
{
    if (g_override)
        return *g_override;
    static const std::unique_ptr<KeProcessControl> system(createSystemProcessControl());
    return *system;
}

void KeProcessControl::setInstance(KeProcessControl *control)
{
    g_override = control;
}
