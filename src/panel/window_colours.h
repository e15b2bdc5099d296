#pragma once
// The window's colours, for every face. The window has a look of its own, a light brushed texture and
// fixed button colours, so whatever is drawn over them takes fixed colours that read on them: the system
// colours resolve to Windows' standard scheme rather than to the desktop's palette, which under a dark
// theme put white captions on the light texture. Only where the user asked for High Contrast does a face
// drop the texture and show the system's own colours throughout; a button's fixed state colour (the mode
// in force, the chip powered down) then becomes the system's selection colour.
#include "panel/control_table.h"

namespace panel {

inline constexpr VbColor kWindowBack = 0x80000005;
inline constexpr VbColor kHighlight = 0x8000000D;
inline constexpr VbColor kHighlightText = 0x8000000E;
inline constexpr VbColor kGrayText = 0x80000011;
inline constexpr VbColor kButtonText = 0x80000012;

/// True for &H800000xx, a system colour.
constexpr bool isSystemColor(VbColor color) {
    return (color & 0x80000000u) != 0;
}

/// A stored colour as the window shows it outside High Contrast, as &H00BBGGRR: a system colour as
/// Windows' standard scheme has it, a fixed colour as it is.
VbColor standardColor(VbColor color);

/// Contrast of two fixed colours (&H00BBGGRR) as the WCAG defines it: 1 (equal luminance) to 21.
double contrastRatio(VbColor a, VbColor b);
/// The least contrast a caption keeps with what it is drawn on (the WCAG's level for small text).
inline constexpr double kCaptionContrast = 4.5;

/// The caption's colour on a button of back colour `back` (stored form): the button text on a system
/// colour (the selection's text on the selection), black or white on a fixed colour, whichever reads
/// better there.
VbColor captionColorOn(VbColor back);

/// A button's back colour under High Contrast: a system colour stays, a fixed state colour becomes the
/// system's selection colour.
VbColor highContrastBackColor(VbColor back);

}  // namespace panel
