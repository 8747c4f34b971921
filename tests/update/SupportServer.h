#pragma once

#include <QString>

// The private PostgreSQL server that the test fixture runs for these suites.
struct SupportServer {
    QString port;
    QString socketDir;
    QString database;      // holds the table prodotti
    QString emptyDatabase; // has no table
    QString user;
    QString password;

    // Read from the fixture's state file; empty port when the fixture did not run.
    static SupportServer fromFixture();
};
