#pragma once

// The window's status line lies over the bottom of the chart and of the live view; both
// keep their own drawing clear of it.
namespace StatusLine {

inline constexpr int kHeight = 15;

} // namespace StatusLine
