#pragma once

// How the sides look wherever they are drawn: the result chart and its fill, the live view
// while a test runs, the swatches of the figures and the report's charts. One place, so
// they cannot drift. The colours are 0xRRGGBB, as QColor(QRgb) takes them: this layer
// knows no Qt Gui, the layers that paint make their QColor from these.
namespace SeriesStyle {

inline constexpr char kLanName[] = "LAN";
inline constexpr char kRemoteName[] = "Remote";

inline constexpr unsigned kLanRgb = 0x00FF00;
inline constexpr unsigned kRemoteRgb = 0x0000FF;
// The provider's first hop, a third series only when asked for: orange stands apart from
// both and from the red of the loss marks.
inline constexpr char kProviderName[] = "Provider hop";
inline constexpr unsigned kProviderRgb = 0xE08000;

} // namespace SeriesStyle
