#pragma once

#include <QString>
#include <QStringList>
#include <memory>

// What the network checks ask of the machine: its default gateway, its own
// IPv4 addresses and whether it is online through Wi-Fi or a cable.
class KeNetworkInfo
{
public:
    enum LinkKind { NoLink, Wired, Wireless };

    virtual ~KeNetworkInfo();

    // The gateway of the default route, empty when there is none. May start a
    // program ("route print" on Windows): call it off the UI thread.
    virtual QString defaultGateway() = 0;
    // The machine's IPv4 addresses, without the null and loopback addresses.
    virtual QStringList ipv4Addresses();
    // The kind of the interface the machine is online through; NoLink when no
    // interface other than loopback is up and running.
    virtual LinkKind activeLinkKind() = 0;
};

// The implementation for this operating system.
std::shared_ptr<KeNetworkInfo> createSystemNetworkInfo();
