#include "checkstypes.h"

#include "pingthreadmanageradapter.h"

#include <QtQml>

namespace KeChecks {

void registerTypes()
{
    qmlRegisterType<PingThreadManagerAdapter>("PingThreadManagerAdapter", 1, 0, "PingThreadManagerAdapter");
}

} // namespace KeChecks
