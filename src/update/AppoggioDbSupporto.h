#pragma once

#include "update/SupportConnection.h"

#include <memory>

// The program's one connection object to the support database.
namespace AppoggioDbSupporto {

// Empty until the first version check; then the object of the latest check. Used only by
// the version check's worker, one check at a time.
extern std::unique_ptr<SupportConnection> SupportDb;

// Replaces SupportDb with a fresh, unconnected object holding the support/ settings of
// vantrel.conf, decoded now.
// A value missing or not valid base64 stays empty; without a host nothing will connect.
void ConnessioneDbSupporto();

} // namespace AppoggioDbSupporto
