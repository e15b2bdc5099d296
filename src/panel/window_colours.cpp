/*
 * Resolves the window's stored colours, either fixed &H00BBGGRR values or &H800000xx system
 * indices, into fixed colours and picks caption colours that read on them. `standardColor` looks a
 * system index up in the table of Windows' standard scheme. `contrastRatio` compares the relative
 * luminance of two fixed colours, and `captionColorOn` uses it to choose black or white on a fixed
 * back colour.
 */
#include "panel/window_colours.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace panel {

namespace {

// Red goes in the low byte, as `luminance` reads it back: bgr(0, 120, 215) is 0xD77800.
constexpr VbColor bgr(int r, int g, int b) {
    return static_cast<VbColor>(b) << 16 | static_cast<VbColor>(g) << 8 | static_cast<VbColor>(r);
}

// Windows' standard scheme, by system colour index (COLOR_SCROLLBAR .. COLOR_MENUBAR).
constexpr std::array<VbColor, 31> kStandard{
    bgr(200, 200, 200), bgr(0, 0, 0),       bgr(153, 180, 209), bgr(191, 205, 219), bgr(240, 240, 240),
    bgr(255, 255, 255), bgr(100, 100, 100), bgr(0, 0, 0),       bgr(0, 0, 0),       bgr(0, 0, 0),
    bgr(180, 180, 180), bgr(244, 247, 252), bgr(171, 171, 171), bgr(0, 120, 215),   bgr(255, 255, 255),
    bgr(240, 240, 240), bgr(160, 160, 160), bgr(109, 109, 109), bgr(0, 0, 0),       bgr(0, 0, 0),
    bgr(255, 255, 255), bgr(105, 105, 105), bgr(227, 227, 227), bgr(0, 0, 0),       bgr(255, 255, 225),
    bgr(0, 0, 0),       bgr(0, 102, 204),   bgr(185, 209, 234), bgr(215, 228, 242), bgr(0, 120, 215),
    bgr(240, 240, 240),
};

double luminance(VbColor c) {
    auto linear = [](VbColor channel) {
        const double v = static_cast<double>(channel & 0xFFu) / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c) + 0.7152 * linear(c >> 8) + 0.0722 * linear(c >> 16);
}

}  // namespace

VbColor standardColor(VbColor color) {
    if (!isSystemColor(color)) return color & 0xFFFFFFu;
    const VbColor index = color & 0xFFu;
    // An index past the 31 entries falls back to entry 0x0F, bgr(240, 240, 240).
    return index < kStandard.size() ? kStandard[index] : kStandard[0x0F];
}

double contrastRatio(VbColor a, VbColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

VbColor captionColorOn(VbColor back) {
    // Tested before the general system-colour case, so the selection gets its own text colour
    // rather than the button text.
    if (back == kHighlight) return kHighlightText;
    if (isSystemColor(back)) return kButtonText;
    constexpr VbColor kBlack = 0x000000, kWhite = 0xFFFFFF;
    // A tie goes to black. For mid-grey 0x777777 (luminance about 0.184), black gives about 4.69
    // and white about 4.48, so the caption is black.
    return contrastRatio(kBlack, back) >= contrastRatio(kWhite, back) ? kBlack : kWhite;
}

VbColor highContrastBackColor(VbColor back) {
    return isSystemColor(back) ? back : kHighlight;
}

}  // namespace panel
