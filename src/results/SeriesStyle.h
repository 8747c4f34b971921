#pragma once

// How the sides and the marks look wherever they are drawn: the result chart and its fill,
// the live view while a test runs, the swatches of the figures, a watch's timeline and the
// report's charts. One place, so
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

// The marks of a watch's timeline and of the history's charts, the same on screen and paper.
// Lost requests: one red wherever a loss is drawn.
inline constexpr unsigned kLossRgb = 0xD01010;
// An episode of trouble: a translucent wash under the lines, a solid marker above the plot.
inline constexpr unsigned kEpisodeRgb = 0xFF4040;
inline constexpr int kEpisodeAlpha = 0x30;
inline constexpr unsigned kEpisodeMarkerRgb = 0xC00000;
// A gap, where nothing was counted: hatched over a light fill.
inline constexpr unsigned kGapRgb = 0xEEEEEE;
inline constexpr unsigned kHatchRgb = 0x909090;
// A change of gateway, dashed.
inline constexpr unsigned kChangeRgb = 0x700090;
// A side's 5th-95th percentile band: translucent, where the bands of the sides overlap each
// must stay visible.
inline constexpr int kBandAlpha = 0x48;

// The furniture of charts on white (the result chart, the report's paper; the watch's
// timeline on a light desktop).
inline constexpr unsigned kChartBackgroundRgb = 0xFFFFFF;
inline constexpr unsigned kChartTextRgb = 0x000000;
inline constexpr unsigned kChartQuietTextRgb = 0x606060;
inline constexpr unsigned kChartFrameRgb = 0xA6A6A6;
inline constexpr unsigned kChartGridRgb = 0xE4E4E4;
inline constexpr unsigned kChartMidnightRgb = 0xB8B8B8;

} // namespace SeriesStyle
