#include "kewhiteboardresources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerWhiteboardResources()
{
    Q_INIT_RESOURCE(boardcursors);
    Q_INIT_RESOURCE(shapepanels);
}

namespace KeWhiteboardResources {

void init()
{
    static std::once_flag once;
    std::call_once(once, registerWhiteboardResources);
}

} // namespace KeWhiteboardResources
