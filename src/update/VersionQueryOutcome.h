#pragma once

#include <QString>

// What the support database said about one product, as found by the worker of a check.
struct VersionQueryOutcome {
    enum class Kind {
        NotConnected, // Connect failed: the check ends silently
        QueryFailed,  // errorMessage holds the reason
        NotFound,     // no row for the product
        Found,        // version and download of the first row
    };
    Kind kind = Kind::NotConnected;
    QString errorMessage;
    QString version;
    QString download;
};
