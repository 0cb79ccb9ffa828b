#pragma once

#include "pingrunner.h"

#include <QString>

// Readers of the text that the systems' network programs print. Pure
// functions, so the Windows forms are tested on captured output everywhere.
namespace KeNetParse {

// "ping -n N -w T host" on Windows, in any language that keeps the "=" and
// "ms" of the summary (English and Chinese are tested).
KePingResult windowsPing(const QString &text);
// iputils or busybox "ping -c N host" on Linux, C locale.
KePingResult linuxPing(const QString &text);
// Either form, as far as the text can tell.
KePingResult anyPing(const QString &text);

// The gateway of the first active default route ("0.0.0.0  0.0.0.0" or the
// "0.0.0.0  128.0.0.0" half of a tunnel) in "route print"; empty when none.
QString windowsDefaultGateway(const QString &routePrint);
// The gateway of the default route with the lowest metric in the kernel's
// /proc/net/route table; empty when none. interfaceName receives its device.
QString linuxDefaultGateway(const QString &procNetRoute, QString *interfaceName = nullptr);

// Whether an interface name says Wi-Fi ("wireless_32768", "Wireless Network
// Connection", "Wi-Fi", "WLAN", "无线网络连接").
bool isWirelessName(const QString &interfaceName);

// A dotted quad "a.b.c.d" with every part 0..255; parts receives the four
// numbers when given.
bool isIPv4(const QString &text, int parts[4] = nullptr);
// How many leading dotted parts two addresses share (0 to 4).
int commonLeadingParts(const QString &a, const QString &b);

} // namespace KeNetParse
