#pragma once

#include <QString>

// What the program remembers between starts, per user: the folder of each kind of file
// dialog, and choices made in the window that no setting holds. It lives in a state file of
// the program's own, $XDG_STATE_HOME/Vantrel/state.conf (~/.local/state when unset), never in
// vantrel.conf, which stays the user's to edit. A missing, unreadable or damaged file reads
// as empty; one that cannot be written stays as it is. Remembering is a convenience: it never
// stops anything.
namespace UserState {

QString path();

// The folder last used for a kind of file ("vnq", "csv", "png", "pdf"); empty when there is
// none, or when it is no folder any more.
QString folder(const QString& kind);
void setFolder(const QString& kind, const QString& folder);

bool flag(const QString& key, bool fallback);
void setFlag(const QString& key, bool value);

// Empty when none.
QString text(const QString& key);
void setText(const QString& key, const QString& value);
// The key is gone from the file, as if never written.
void remove(const QString& key);

// Keys of the window's choices.
inline constexpr char kProviderHopShown[] = "chart/providerHop";
// The server of the test under load, as entered in the window (vantrel.conf's comes first).
inline constexpr char kLoadServer[] = "load/config_url";
// Where the History and comparison windows were last closed: "x y width height".
inline constexpr char kHistoryWindow[] = "windows/history";
inline constexpr char kCompareWindow[] = "windows/compare";

} // namespace UserState
