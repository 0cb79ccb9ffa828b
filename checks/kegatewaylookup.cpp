/*
 * Asks the shared network info for the default gateway inside run(), emits that text (empty
 * without network info), then deletes itself once finished.
 */
#include "kegatewaylookup.h"

#include <networkinfo.h>

KeGatewayLookup::KeGatewayLookup(std::shared_ptr<KeNetworkInfo> network)
    : m_network(std::move(network))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

KeGatewayLookup::~KeGatewayLookup() = default;

void KeGatewayLookup::run()
{
    emit found(m_network ? m_network->defaultGateway() : QString());
}
