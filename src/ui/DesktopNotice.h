#pragma once

#include <QString>

// A desktop notification through the freedesktop notification service on the session bus.
// Sent without waiting for an answer; nothing at all when no such service runs (no session
// bus, a bare window manager, a test).
namespace DesktopNotice {

// Whether a notification service is there to show one.
bool available();
// Shows title and body as the program's notification; false when none could be sent.
bool show(const QString& title, const QString& body);

} // namespace DesktopNotice
