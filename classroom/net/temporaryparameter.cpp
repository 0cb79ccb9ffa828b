/*
 * Provides one process-wide room state, built on first use. The network name is set from the first
 * interface that is valid, up and not a loopback.
 */
#include "temporaryparameter.h"

#include <QNetworkInterface>

namespace {

QString firstInterfaceName()
{
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        if (i.isValid() && (flags & QNetworkInterface::IsUp) && !(flags & QNetworkInterface::IsLoopBack))
            return i.humanReadableName();
    }
    // With no such interface the network name stays empty.
    return QString();
}

} // namespace

TemporaryParameter &TemporaryParameter::instance()
{
    static TemporaryParameter state;
    return state;
}

TemporaryParameter::TemporaryParameter()
    : m_netWorkName(firstInterfaceName())
{ }
