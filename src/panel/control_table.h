#pragma once
// The window as data: one row per control with its panel, position in twips,
// initial state and the Left a layout switch moves it to; one row per frame line. Construction
// and every layout switch read these rows, so no position is written twice.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

/// Twips per logical pixel at 96 dpi.
inline constexpr int kTwipsPerPixel = 15;
/// Logical pixels of a twips value: exact where it divides, rounded otherwise (11500 -> 767).
inline int px(int twips) {
    // Half a pixel never occurs (15 is odd), so rounding to the nearest is exact in integers.
    const int half = kTwipsPerPixel / 2;
    return twips >= 0 ? (twips + half) / kTwipsPerPixel : -((-twips + half) / kTwipsPerPixel);
}

/// Client area of the window; nothing right of it is visible.
inline constexpr int kClientWidth = 6495;
inline constexpr int kClientHeight = 9255;

/// Colours as the window stores them: &H00BBGGRR, or &H800000xx for a system colour.
using VbColor = std::uint32_t;
inline constexpr VbColor ActiveButtonColor = 0x0080FF80;
inline constexpr VbColor kButtonFace = 0x8000000F;
inline constexpr VbColor kPowerOffColor = 0x000080FF;  ///< orange of BtnPWR while the chip is powered down
inline constexpr VbColor k3dHighlight = 0x80000014;
inline constexpr VbColor kButtonShadow = 0x80000010;
inline constexpr VbColor k3dDarkShadow = 0x80000015;
inline constexpr VbColor kWindowText = 0x80000008;  ///< a line's default colour

enum class Kind { Label, Button, TextBox, List, CheckBox, Picture };

/// Which layout switch moves a control. Only Left ever changes when a control moves.
enum class Panel {
    None,  ///< never moves
    Main,  ///< main panel: home = in view, movedLeft = parked while the register map is shown
    Lfm,   ///< LFM inputs: home = parked, movedLeft = in view in LFM mode
    Map,   ///< register map: home = parked, movedLeft = in view in the register map view
};

enum class Font { Default, Title, Command, Mode };  ///< Verdana 12 bold; Tahoma 9.75 bold; Tahoma 8.25 bold

/// A font of the window as designed: its face and size in points (at 96 dpi, 4/3 pixel a point).
struct FontSpec {
    std::string_view face;
    double points;
    bool bold;
};
/// The window's fonts: Tahoma 8.25 for every control without a font of its own, and the bold captions.
constexpr FontSpec fontSpec(Font font) {
    switch (font) {
        case Font::Title:
            return {"Verdana", 12, true};
        case Font::Command:
            return {"Tahoma", 9.75, true};
        case Font::Mode:
            return {"Tahoma", 8.25, true};
        case Font::Default:
            break;
    }
    return {"Tahoma", 8.25, false};
}

/// Bits of ControlRow::flags.
enum : unsigned {
    kHidden = 1u << 0,
    kChecked = 1u << 1,
    kCentred = 1u << 2,
    kWrap = 1u << 3,  ///< the caption is longer than the label is wide
    /// A button that shows its back colour (the mode and command column): a face draws it itself,
    /// where the system's own buttons keep the system's colour.
    kColoured = 1u << 4,
};

struct TwipsRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TwipsRect&) const = default;
};

struct ControlRow {
    std::string name;
    Kind kind;
    std::string text;  ///< caption, initial text, or the initial text of a list's edit field
    TwipsRect rect;    ///< rect.left is the home Left
    Panel panel = Panel::None;
    int movedLeft = 0;
    unsigned flags = 0;
    Font font = Font::Default;
    VbColor backColor = kButtonFace;   ///< buttons only
    int maxLength = 0;                 ///< text boxes; 0 = no limit
    std::vector<std::string> items{};  ///< lists
    /// The label whose caption names this control for screen readers, as it reads now.
    std::string labelledBy{};
    /// The name screen readers give a control without a label of its own (and without a caption).
    std::string accessibleName{};
    /// What a screen reader says of a picture, which has no text to read.
    std::string description{};
};

/// Every control of the window, in creation order.
const std::vector<ControlRow>& controlTable();
/// The tab order over the controls that take focus; parked controls keep their place in it.
const std::vector<std::string>& focusOrder();

struct LineRow {
    std::string_view name;
    int x1, y1, x2, y2;
    VbColor color;
    bool visible;
};

/// The five frame lines as they stand at start.
std::span<const LineRow> lineTable();

/// The frame's left edge: x of Line2 and the end of Line4 with only the main panel framed, and with
/// the lower left area framed too (LFM, DIRECT and register map views).
inline constexpr int kFrameLeftPanel = 3120;
inline constexpr int kFrameLeftWide = 480;

/// LblFout in LFM mode: it moves down a little and names the sweep's start.
inline constexpr int kLfmFoutTop = 4920;
inline constexpr std::string_view kLfmFoutCaption = "Начальная частота ЛЧМ-сигнала, МГц";

/// List texts that DIRECT mode and the fixed and LFM modes set.
inline constexpr std::string_view kDirectDsmText = "Целочисленный";
inline constexpr std::string_view kDirectPdpText = "PDP";  // not an item: only labels the locked list
inline constexpr std::string_view kDirectIcpText = "5 мА";
inline constexpr std::string_view kDirectOutText = "Бит 6 делителя частоты";  // not an item either
inline constexpr std::string_view kNormalPdpText = "-";
inline constexpr std::string_view kNormalOutText = "Сигнал захвата (Lock)";

/// The status line, in the strip between the frame's bottom line and the client area's lower edge: no
/// control of the layout stands there but the self-test pair, which is hidden for good.
inline constexpr TwipsRect kStatusRect{120, 8820, 6255, 405};

/// The characters a face lets the user type or paste into a text box: the box's limit, except a map row's
/// first box, which also takes a whole six-digit word for the logic to spread over the row. 0 = no limit.
int acceptedLength(const ControlRow& row);
/// A box whose text the logic may cut back while the user types on (a map row's first box, which
/// takes a pasted word and keeps two characters): a face keeps the caret at the text's end when it
/// shows the logic's text, where the next character would have gone.
inline bool caretStaysAtEnd(const ControlRow& row) {
    return acceptedLength(row) != row.maxLength;
}

/// The write-profile register: its box belongs to the user alone, ChkAll leaves it.
inline constexpr std::uint8_t kWriteProfileAddress = 0x7;

}  // namespace panel
