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

// iproute2: the device of the first default route that has no gateway address, a
// point-to-point link such as "default dev ppp0 scope link" (PPPoE, mobile modems) or
// "default dev wg0" (a VPN tunnel). None when there is no such route.
std::optional<QString> parseIpRouteDefaultDevice(QStringView output);

struct DefaultRoute {
    QString gateway; // empty for a point-to-point link
    QString device;  // the route's device ("dev wlp2s0"), gateway or not; empty if unnamed
};

// iproute2: the device of the first default route, with or without a gateway.
QString parseDefaultRouteInterface(QStringView output);

// iproute2: the route that decides, from what "ip route show default" (v4) and
// "ip -6 route show default" (v6) printed (none for a tool that failed): a route through a
// gateway wins, IPv4 before IPv6; then a point-to-point link.
std::optional<DefaultRoute> chooseIpRoute(const std::optional<QString>& v4,
                                          const std::optional<QString>& v6);

// Runs the platform's routing tool synchronously, bounded by timeoutMs per call. A route
// through a gateway wins, IPv4 before IPv6; then a point-to-point link. None when the tool
// is missing, hangs, or reports no default route at all.
std::optional<DefaultRoute> lookupRoute(int timeoutMs = 5000);

// The gateway of lookupRoute; none without one.
std::optional<QString> lookup(int timeoutMs = 5000);

} // namespace Gateway
