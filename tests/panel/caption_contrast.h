#pragma once
// How well a caption reads in a screenshot of its control, for every face's theme tests: the contrast
// (as the WCAG defines it) between what the caption is drawn on, the area's median luminance, and the
// caption itself, the pixels farthest from it. A handful of the farthest pixels rather than the single
// farthest one, so that a stray pixel of an edge cannot pass a caption that does not read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace paneltest {

/// Relative luminance of a 0x..RRGGBB pixel.
inline double pixelLuminance(std::uint32_t rgb) {
    auto linear = [](std::uint32_t channel) {
        const double v = static_cast<double>(channel & 0xFFu) / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
}

/// The caption's contrast in the area [left, right) x [top, bottom) of a picture, `pixel(x, y)` giving
/// 0x..RRGGBB.
inline double captionContrast(const std::function<std::uint32_t(int, int)>& pixel, int left, int top,
                              int right, int bottom) {
    std::vector<double> luminances;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) luminances.push_back(pixelLuminance(pixel(x, y)));
    }
    if (luminances.empty()) return 1.0;
    std::vector<double> sorted = luminances;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                     sorted.end());
    const double back = sorted[sorted.size() / 2];
    std::sort(luminances.begin(), luminances.end(),
              [back](double a, double b) { return std::abs(a - back) > std::abs(b - back); });
    // The caption's full colour: among the farthest pixels, the fifth (glyph stems, not one stray pixel).
    const double text = luminances[std::min<std::size_t>(4, luminances.size() - 1)];
    return (std::max(back, text) + 0.05) / (std::min(back, text) + 0.05);
}

}  // namespace paneltest
