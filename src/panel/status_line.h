#pragma once
// The status line's text in its strip: how a report of any length is broken into the lines the strip
// holds, and where it is cut. Both faces draw the lines given here with their own font and measure;
// a cut report stays whole as the status line's text, which screen readers read and the faces offer as
// its tooltip.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

/// The lines of the window's default font the strip below the frame holds.
inline constexpr int kStatusLines = 2;

/// What the status line draws: at most the strip's lines, and whether the report had to be cut.
struct StatusLayout {
    std::vector<std::string> lines;
    bool cut = false;  ///< the last line ends in "…" and the whole report is the tooltip's
    bool operator==(const StatusLayout&) const = default;
};

/// A face's width of a piece of text (UTF-8), in its own units (pixels of the status line's font).
using TextWidth = std::function<int(std::string_view)>;

/// `report` laid out in lines no wider than `width`: broken at blanks (a line break counts as one), a
/// word wider than a whole line broken between its characters. A report that needs more than
/// `maxLines` lines keeps as much of its last line shown as fits with "…" after it.
StatusLayout layOutStatus(std::string_view report, int width, const TextWidth& measure,
                          int maxLines = kStatusLines);

/// The tooltip a status line offers: the whole report where the strip shows it cut, else none.
inline std::string statusTooltip(std::string_view report, const StatusLayout& layout) {
    return layout.cut ? std::string(report) : std::string();
}

}  // namespace panel
