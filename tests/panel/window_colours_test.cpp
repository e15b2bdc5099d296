// The window's fixed colours: every back colour a button of the window can take has a caption colour
// that reads on it, in Windows' standard scheme and, as the selection, under High Contrast.
#include <gtest/gtest.h>

#include "panel/control_table.h"
#include "panel/window_colours.h"

namespace {

using panel::VbColor;

TEST(WindowColours, EveryButtonColourHasACaptionThatReadsOnIt) {
    for (VbColor back : {panel::kButtonFace, panel::ActiveButtonColor, panel::kPowerOffColor}) {
        SCOPED_TRACE(back);
        const VbColor caption = panel::captionColorOn(back);
        EXPECT_GE(panel::contrastRatio(panel::standardColor(caption), panel::standardColor(back)),
                  panel::kCaptionContrast);
        // Under High Contrast a state colour is the selection, and its caption the selection's text.
        const VbColor highContrast = panel::highContrastBackColor(back);
        EXPECT_TRUE(panel::isSystemColor(highContrast));
        EXPECT_EQ(panel::captionColorOn(highContrast),
                  highContrast == panel::kHighlight ? panel::kHighlightText : panel::kButtonText);
    }
    // White on a dark fixed colour, black on a light one.
    EXPECT_EQ(panel::captionColorOn(0x00400000), 0xFFFFFFu);
    EXPECT_EQ(panel::captionColorOn(0x00C0FFC0), 0x000000u);
}

TEST(WindowColours, SystemColoursResolveToTheStandardSchemeNotTheDesktops) {
    EXPECT_EQ(panel::standardColor(panel::kWindowText), 0x000000u);
    EXPECT_EQ(panel::standardColor(panel::kButtonFace), 0xF0F0F0u);
    EXPECT_EQ(panel::standardColor(panel::kHighlight), 0xD77800u);  // &H00BBGGRR of RGB(0, 120, 215)
    EXPECT_EQ(panel::standardColor(panel::ActiveButtonColor), panel::ActiveButtonColor);
    EXPECT_DOUBLE_EQ(panel::contrastRatio(0x000000, 0xFFFFFF), 21.0);
    EXPECT_DOUBLE_EQ(panel::contrastRatio(0x123456, 0x123456), 1.0);
}

}  // namespace
