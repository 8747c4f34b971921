#pragma once

#include <algorithm>
#include <cmath>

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

// Relative luminance of a colour, 0 (black) to 1 (white), and the contrast of two colours
// from 1:1 to 21:1, as WCAG 2 reckons them.
inline double relativeLuminance(unsigned rgb)
{
    const auto linear = [](unsigned channel) {
        const double c = double(channel & 0xFFu) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
}

inline double contrastRatio(unsigned a, unsigned b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Whether white stands out more from ground than black does.
inline bool isDarkGround(unsigned ground)
{
    return contrastRatio(ground, 0xFFFFFF) > contrastRatio(ground, 0x000000);
}

// A colour as drawn on ground. The sides' colours were chosen for the result chart's white
// and stay as they are on any light ground; on a dark one a colour is mixed towards white,
// in its own hue, until it stands out by least (3:1 is enough for lines and marks, text
// wants 4.5:1).
inline unsigned readableOn(unsigned rgb, unsigned ground, double least = 3.0)
{
    if (!isDarkGround(ground))
        return rgb;
    constexpr int kSteps = 64;
    unsigned mixed = rgb;
    for (int step = 0; step <= kSteps && contrastRatio(mixed, ground) < least; ++step) {
        const auto towardsWhite = [step](unsigned channel) {
            const unsigned c = channel & 0xFFu;
            return c + unsigned(std::lround(double(0xFFu - c) * step / kSteps));
        };
        mixed = towardsWhite(rgb >> 16) << 16 | towardsWhite(rgb >> 8) << 8 | towardsWhite(rgb);
    }
    return mixed;
}

} // namespace SeriesStyle
