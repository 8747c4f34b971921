// The server's configuration document from any bytes: a server, or a reason, never both
// and never neither; every address it gives may be loaded (http or https with a host); the
// same bytes always give the same answer.

#include "FuzzCheck.h"

#include "load/NqConfig.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const NqParseResult parsed = NqConfig::parse(bytes);
    fuzz::check(parsed.server.has_value() != !parsed.error.isEmpty(),
                "a server or a reason, exactly one");
    if (parsed.server) {
        fuzz::check(NqConfig::isLoadAddress(parsed.server->largeDownload),
                    "the download address may be loaded");
        fuzz::check(NqConfig::isLoadAddress(parsed.server->upload),
                    "the upload address may be loaded");
        fuzz::check(parsed.server->smallDownload.isEmpty()
                        || NqConfig::isLoadAddress(parsed.server->smallDownload),
                    "a small download address may be loaded");
    }
    const NqParseResult again = NqConfig::parse(bytes);
    fuzz::compare(again.error, parsed.error, "the same bytes, the same reason");
    return 0;
}
