// The routing tools' output parsers over any text: "route -n get default" and
// "ip route show default". Whatever they return must come from the text itself.

#include "FuzzCheck.h"

#include "engine/Gateway.h"

#include <cstddef>
#include <cstdint>

namespace {

void checkRouteGet(const QString& text)
{
    const auto gateway = Gateway::parseRouteGetDefault(text);
    const bool marked = text.contains(QLatin1StringView("gateway:"), Qt::CaseInsensitive);
    fuzz::check(gateway.has_value() == marked, "a gateway exactly when the text has the marker");
    if (!gateway)
        return;
    fuzz::check(!gateway->contains(u'\n'), "the gateway ends at the line feed");
    fuzz::check(gateway->isEmpty() || text.contains(*gateway), "the gateway comes from the text");
}

void checkIpRoute(const QString& text)
{
    const auto gateway = Gateway::parseIpRouteDefault(text);
    if (!gateway)
        return;
    fuzz::check(!gateway->isEmpty(), "a found gateway is never empty");
    fuzz::check(!gateway->contains(u' ') && !gateway->contains(u'\n'), "the gateway is one word");
    fuzz::check(text.contains(QLatin1StringView("default")), "only a default route has a gateway");
    fuzz::check(text.contains(QLatin1StringView("via")), "only a via address is a gateway");
    // An address, or a link-local address with its interface as scope.
    const qsizetype scope = gateway->indexOf(u'%');
    fuzz::check(text.contains(scope < 0 ? *gateway : gateway->first(scope)),
                "the address comes from the text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const QString& text : {fuzz::asUtf8(data, size), fuzz::asUtf16(data, size)}) {
        checkRouteGet(text);
        checkIpRoute(text);
    }
    return 0;
}
