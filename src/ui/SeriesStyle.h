#pragma once

#include <QColor>

// How the two sides look wherever they are drawn: the result chart and its fill, the live
// view while a test runs, and the swatches of the figures. One place, so they cannot drift.
namespace SeriesStyle {

inline constexpr char kLanName[] = "LAN";
inline constexpr char kRemoteName[] = "Remote";

inline constexpr QColor kLanColour(0x00, 0xFF, 0x00);
inline constexpr QColor kRemoteColour(0x00, 0x00, 0xFF);
// The provider's first hop, a third series only when asked for: orange stands apart from
// both and from the red of the loss marks.
inline constexpr char kProviderName[] = "Provider hop";
inline constexpr QColor kProviderColour(0xE0, 0x80, 0x00);

// The window's status line lies over the bottom of the chart and of the live view; both
// keep their own drawing clear of it.
inline constexpr int kStatusLineHeight = 15;

} // namespace SeriesStyle
