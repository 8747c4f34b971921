#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The download address of a newer version comes from a server: only a web address is
// handed to the system's default handler, never a file, a script or another program's scheme.
namespace DownloadAddress {

// The address when the text is an absolute http or https URL with a host; none otherwise.
std::optional<QUrl> webAddress(const QString& text);

} // namespace DownloadAddress
