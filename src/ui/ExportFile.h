#pragma once

#include <QByteArray>
#include <QString>

// Writes an export the way test data files are saved: into a new, owner-only file beside
// the destination, renamed over it only once complete, so a failed export leaves the
// destination as it was and nothing half written. Returns empty text on success,
// otherwise why it failed.
QString writeExportFile(const QString& path, const QByteArray& bytes);
