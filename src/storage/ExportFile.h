#pragma once

#include <QByteArray>
#include <QString>

// Writes an export the way test data files are saved: into a new, owner-only file beside
// the destination, renamed over it only once complete, so a failed export leaves the
// destination as it was and nothing half written. A destination that is a named pipe or a
// device is refused, never replaced. Returns empty text on success, otherwise why it failed
// ("could not write PATH: reason").
QString writeExportFile(const QString& path, const QByteArray& bytes);

// The same, returning the reason alone, for a front end that names the path its own way.
QString writeExportBytes(const QString& path, const QByteArray& bytes);
