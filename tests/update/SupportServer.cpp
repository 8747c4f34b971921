/*
 * Turns the fixture's INI state file into a SupportServer value, copying the keys of its server
 * group as text.
 */
#include "SupportServer.h"

#include <QSettings>

SupportServer SupportServer::fromFixture()
{
    // Read as a plain INI file by path: no application settings involved.
    QSettings state(QStringLiteral(VANTREL_SUPPORT_SERVER_STATE), QSettings::IniFormat);
    state.beginGroup(QStringLiteral("server"));
    SupportServer server;
    // A missing file or key gives an empty string rather than an error, so an empty port marks an
    // absent fixture.
    server.port = state.value(QStringLiteral("port")).toString();
    server.socketDir = state.value(QStringLiteral("socket_dir")).toString();
    server.database = state.value(QStringLiteral("database")).toString();
    server.emptyDatabase = state.value(QStringLiteral("empty_database")).toString();
    server.user = state.value(QStringLiteral("user")).toString();
    server.password = state.value(QStringLiteral("password")).toString();
    return server;
}
