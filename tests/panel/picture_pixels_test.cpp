// The background texture and the icon as plain pixels: a window at any DPI shows the same texture,
// only more of it, and the icon's alpha leaves its corners clear.
#include "panel/picture_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(BrushedMetal, AnyPartIsThatPartOfTheWholeTexture) {
    const panel::Pixels whole = panel::brushedMetal(panel::kTextureWidth, panel::kTextureHeight);
    ASSERT_EQ(whole.argb.size(), static_cast<std::size_t>(panel::kTextureWidth) * panel::kTextureHeight);
    // 96 dpi, 150 %, and larger than the texture (clipped to it).
    for (auto [width, height] : {std::pair{433, 617}, std::pair{650, 926}, std::pair{2000, 2000}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const panel::Pixels part = panel::brushedMetal(width, height);
        ASSERT_EQ(part.width, std::min(width, panel::kTextureWidth));
        ASSERT_EQ(part.height, std::min(height, panel::kTextureHeight));
        for (int y = 0; y < part.height; ++y) {
            for (int x = 0; x < part.width; ++x) {
                ASSERT_EQ(part.argb[static_cast<std::size_t>(y) * part.width + x],
                          whole.argb[static_cast<std::size_t>(y) * whole.width + x])
                    << x << ", " << y;
            }
        }
    }
}

// The texture as it is defined, pixel by pixel and without any of the making's shortcuts: each pixel's
// hash gives a coarse grain and a fine noise; a pixel's streak is the mean grain of the 48 pixels from
// it on along its row, wrapping round the texture; each row has a shade of its own.
std::uint32_t mixed(std::uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}
int spread(std::uint32_t bits16, int amplitude) {
    return static_cast<int>((bits16 * static_cast<std::uint32_t>(2 * amplitude + 1)) >> 16) - amplitude;
}
panel::Argb definedPixel(int x, int y) {
    auto bits = [y](int column) {
        return mixed(static_cast<std::uint32_t>(y) * 0x85EBCA6Bu ^
                     static_cast<std::uint32_t>(column) * 0xC2B2AE35u);
    };
    int sum = 0;
    for (int k = 0; k < 48; ++k) sum += spread(bits((x + k) % panel::kTextureWidth) >> 16, 40);
    const int shade = 218 + spread(mixed(static_cast<std::uint32_t>(y) ^ 0x5712u) >> 16, 4);
    const int g = std::clamp(shade + sum / 48 + spread(bits(x) & 0xFFFFu, 3), 0, 255);
    return 0xFF000000u | static_cast<panel::Argb>(g) << 16 | static_cast<panel::Argb>(g) << 8 |
           static_cast<panel::Argb>(std::min(255, g + 3));
}

TEST(BrushedMetal, EveryPixelAsDefined) {
    // The whole texture: the window's part, the part only larger screens show, and the columns whose
    // streaks wrap round to the texture's left edge.
    const panel::Pixels whole = panel::brushedMetal(panel::kTextureWidth, panel::kTextureHeight);
    for (int y = 0; y < whole.height; ++y) {
        for (int x = 0; x < whole.width; ++x) {
            ASSERT_EQ(whole.argb[static_cast<std::size_t>(y) * whole.width + x], definedPixel(x, y))
                << x << ", " << y;
        }
    }
    // Parts that start inside the texture and run into its right edge, one pixel wide among them.
    for (auto [left, top, width, height] :
         {std::array{0, 0, 1, 1}, std::array{899, 5, 1, 3}, std::array{860, 1070, 40, 10},
          std::array{13, 7, 881, 2}, std::array{500, 200, 999, 3}}) {
        SCOPED_TRACE(std::to_string(left) + ", " + std::to_string(top));
        const int stride = width + 3;
        std::vector<panel::Argb> out(static_cast<std::size_t>(stride) * height, 0x12345678u);
        panel::brushedMetalPart(left, top, width, height, out.data(), stride);
        // And as shades, a byte a pixel, which the colour of each turns into the same pixels.
        std::vector<std::uint8_t> shades(static_cast<std::size_t>(stride) * height, 0x5A);
        panel::brushedMetalShades(left, top, width, height, shades.data(), stride);
        const int right = std::min(left + width, panel::kTextureWidth);
        for (int y = top; y < std::min(top + height, panel::kTextureHeight); ++y) {
            for (int x = left; x < left + width + 3; ++x) {
                const std::size_t at = static_cast<std::size_t>(y - top) * stride + (x - left);
                // Nothing written beyond the texture's edge or into the stride's spare pixels.
                ASSERT_EQ(out[at], x < right ? definedPixel(x, y) : 0x12345678u) << x << ", " << y;
                if (x < right) {
                    ASSERT_EQ(panel::brushedMetalColour(shades[at]), definedPixel(x, y)) << x << ", " << y;
                } else {
                    ASSERT_EQ(shades[at], 0x5A) << x << ", " << y;
                }
            }
        }
    }
}

TEST(BrushedMetal, ColoursOfARunAreEachShadesColour) {
    // Every shade, the lightest ones (whose blue saturates) among them, in runs that are and are not
    // whole multiples of the sixteen done at a time, from starts that are not aligned.
    std::vector<std::uint8_t> shades(300);
    for (std::size_t i = 0; i < shades.size(); ++i) shades[i] = static_cast<std::uint8_t>(255 - i % 256);
    for (int start : {0, 1, 7}) {
        for (int count : {0, 1, 15, 16, 17, 33, 256, 293}) {
            SCOPED_TRACE(std::to_string(start) + " + " + std::to_string(count));
            std::vector<panel::Argb> out(static_cast<std::size_t>(count) + 2, 0x12345678u);
            panel::brushedMetalColours(shades.data() + start, out.data() + 1, count);
            EXPECT_EQ(out.front(), 0x12345678u);
            EXPECT_EQ(out.back(), 0x12345678u);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(out[static_cast<std::size_t>(i) + 1], panel::brushedMetalColour(shades[start + i]))
                    << i;
            }
        }
    }
}

TEST(BrushedMetal, OpaqueLightGreyWithStreaks) {
    const panel::Pixels p = panel::brushedMetal(433, 617);
    int darkest = 255, lightest = 0;
    for (panel::Argb c : p.argb) {
        ASSERT_EQ(c >> 24, 0xFFu);
        darkest = std::min(darkest, static_cast<int>((c >> 8) & 0xFF));
        lightest = std::max(lightest, static_cast<int>((c >> 8) & 0xFF));
    }
    EXPECT_GE(darkest, 160);  // light, so black captions read on it
    EXPECT_GT(lightest - darkest, 10);
}

TEST(AppIcon, ChipOnAClearGround) {
    const panel::Pixels icon = panel::appIcon();
    ASSERT_EQ(icon.width, 16);
    ASSERT_EQ(icon.height, 16);
    auto at = [&](int x, int y) { return icon.argb[static_cast<std::size_t>(y) * 16 + x]; };
    for (auto [x, y] : {std::pair{0, 0}, std::pair{15, 0}, std::pair{0, 15}, std::pair{15, 15}}) {
        EXPECT_EQ(at(x, y) >> 24, 0u) << x << ", " << y;
    }
    EXPECT_EQ(at(8, 2) >> 24, 0xFFu);  // the package
    EXPECT_EQ(at(0, 3) >> 24, 0xFFu);  // a pin
}

}  // namespace
