#pragma once
// The window's background and icon as plain pixels, made by our own code so that no face ships image
// files and every face shows the same picture. A face wraps the pixels in its own image type.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace panel {

/// 0xAARRGGBB, as QRgb and a Windows 32-bit top-down DIB both lay a pixel out.
using Argb = std::uint32_t;

struct Pixels {
    int width = 0, height = 0;
    std::vector<Argb> argb;  ///< row by row from the top, `width` pixels a row
};

/// Size of the background texture the window is designed for; the window shows its top-left part.
inline constexpr int kTextureWidth = 900, kTextureHeight = 1080;

/// Light brushed metal with fine horizontal streaks: the top-left `width` x `height` pixels of the
/// 900 x 1080 texture (clipped to it), opaque. Any part comes out exactly as in the whole picture.
Pixels brushedMetal(int width, int height);

/// The texture's pixels `left` .. `left + width` of rows `top` .. `top + height` (clipped to the
/// texture) into `out`, row after row, `stride` pixels from the start of one row to the next: any part
/// exactly as it stands in the whole picture, so that a window can draw just the part it repaints,
/// without keeping the picture. `out` holds at least the clipped rows at that stride.
void brushedMetalPart(int left, int top, int width, int height, Argb* out, int stride);

/// The same part as its shades, one byte a pixel: what a face keeps where it makes the texture ahead,
/// a quarter of its colours' size. `brushedMetalColour` turns a shade into its pixel's colour.
void brushedMetalShades(int left, int top, int width, int height, std::uint8_t* out, int stride);

/// A shade of the texture as its colour: grey with a hint of blue, as polished steel has.
constexpr Argb brushedMetalColour(std::uint8_t shade) {
    return 0xFF000000u | static_cast<Argb>(shade) << 16 | static_cast<Argb>(shade) << 8 |
           static_cast<Argb>(std::min(shade + 3, 255));
}

/// `count` shades as their colours, each as `brushedMetalColour` gives it: a row of the texture made
/// ahead, at the first paint. `shades` and `out` do not overlap.
void brushedMetalColours(const std::uint8_t* shades, Argb* out, int count);

/// Image1's pin-out: the DIRECT connector's ten rows of two pins, top to bottom, as every face prints them.
inline constexpr std::array<std::array<std::string_view, 2>, 10> kPinout{{
    {"GND", "GND"},
    {"-", "DIRECT"},
    {"PWDn", "KR0"},
    {"KR1", "PRENM0"},
    {"PRENM1", "INT8"},
    {"INT7", "INT6"},
    {"INT5", "INT4"},
    {"INT3", "INT2"},
    {"INT1", "INT0"},
    {"GND", "GND"},
}};

/// The 16 x 16 application icon, a chip with a sine wave on it, with alpha.
Pixels appIcon();

}  // namespace panel
