#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// Finding the LAN gateway: the router of the default route.
namespace Gateway {

// BSD-style "route -n get default": the text after "gateway:" (one character after the
// colon skipped) up to the next line feed, exactly as printed. None without "gateway:".
std::optional<QString> parseRouteGetDefault(QStringView output);

// iproute2 "ip route show default" (or "ip -6 route ..."): the "via" address of the first
// default route. A link-local IPv6 address gets its interface as scope (fe80::1%eth0).
std::optional<QString> parseIpRouteDefault(QStringView output);

// Runs the platform's routing tool synchronously, bounded by timeoutMs per call. None
// when the tool is missing, hangs, or reports no default route.
std::optional<QString> lookup(int timeoutMs = 5000);

} // namespace Gateway
