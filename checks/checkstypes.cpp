#include "checkstypes.h"

#include "kedevicetesting.h"
#include "pingthreadmanageradapter.h"

#include <QtQml>

// The device test's document "qrc:/KeDevicetesting.qml" lives in this library.
static void initResources()
{
    Q_INIT_RESOURCE(checks);
}

namespace KeChecks {

void registerTypes()
{
    initResources();
    qmlRegisterType<KeDeviceTesting>("Kedevicetesting", 1, 1, "Kedevicetesting");
    qmlRegisterType<PingThreadManagerAdapter>("PingThreadManagerAdapter", 1, 0, "PingThreadManagerAdapter");
}

} // namespace KeChecks
