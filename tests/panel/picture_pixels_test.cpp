// The background texture and the icon as plain pixels: a window at any DPI shows the same texture,
// only more of it, and the icon's alpha leaves its corners clear.
#include "panel/picture_pixels.h"

#include <gtest/gtest.h>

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
