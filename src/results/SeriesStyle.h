#pragma once

// How the sides and the marks look wherever they are drawn: the result chart and its fill,
// the live view while a test runs, the swatches of the figures, a watch's timeline, the
// history's charts and the report's. One place, so they cannot drift. The colours are 0xRRGGBB, as QColor(QRgb) takes them: this layer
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
// A gap, where nothing was counted: hatched.
inline constexpr unsigned kHatchRgb = 0x909090;
// A change of gateway, dashed.
inline constexpr unsigned kChangeRgb = 0x700090;
// A side's 5th-95th percentile band: translucent, where the bands of the sides overlap each
// must stay visible.
inline constexpr int kBandAlpha = 0x48;

// A test under load's phases over the result chart: a band light enough that the sides'
// fills keep their colours, its edges and its caption.
inline constexpr unsigned kPhaseBandRgb = 0xFFB040;
inline constexpr int kPhaseBandAlpha = 0x30;
inline constexpr unsigned kPhaseEdgeRgb = 0xC07000;
inline constexpr unsigned kPhaseCaptionRgb = 0x804800;

// The result chart, white whatever the desktop: background, text, grid and the frame of
// its loss strip, and its title.
inline constexpr unsigned kChartBackgroundRgb = 0xFFFFFF;
inline constexpr unsigned kChartTextRgb = 0x000000;
inline constexpr unsigned kChartGridRgb = 0xA6A6A6;
inline constexpr unsigned kChartTitleRgb = 0x0000FF;

// The report's paper: text, grid, frames and the ground of the loss strips.
inline constexpr unsigned kPaperTextRgb = 0x000000;
inline constexpr unsigned kPaperGridRgb = 0xC8C8C8;
inline constexpr unsigned kPaperFrameRgb = 0x808080;
inline constexpr unsigned kPaperStripRgb = 0xF0F0F0;

} // namespace SeriesStyle
