#pragma once

#include "update/SupportConnection.h"

#include <memory>

// The program's one connection object to the support database.
namespace AppoggioDbSupporto {

// Settings of the connection (vantrel.conf). Host, port, database, user and password are
// base64-encoded; sslmode is plain.
inline constexpr char kHostKey[] = "support/host";
inline constexpr char kPortKey[] = "support/port";
inline constexpr char kDatabaseKey[] = "support/database";
inline constexpr char kUserKey[] = "support/user";
inline constexpr char kPasswordKey[] = "support/password";
inline constexpr char kSslModeKey[] = "support/sslmode";
inline constexpr char kDefaultSslMode[] = "prefer";

// Empty until the first version check; then the object of the latest check. Used only by
// the version check's worker, one check at a time.
extern std::unique_ptr<SupportConnection> SupportDb;

// Replaces SupportDb with a fresh, unconnected object holding the settings, decoded now.
// A value missing or not valid base64 stays empty; without a host nothing will connect.
void ConnessioneDbSupporto();

} // namespace AppoggioDbSupporto
