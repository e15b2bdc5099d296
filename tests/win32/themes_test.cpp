// The Win32 window's captions read on every theme: on the default colours and on a dark set of system
// colours the window keeps its own look (the texture, fixed caption colours); under High Contrast it
// drops the texture and shows the system's colours throughout. Every caption in sight is measured in a
// screenshot of each layout. Wine cannot switch High Contrast itself: the system's colours are set as
// High Contrast Black sets them, and the window is told through its stand-in for the setting.
#include <algorithm>
#include <string>
#include <utility>

#include "caption_contrast.h"
#include "panel/window_colours.h"
#include "window_fixture.h"

namespace win32test {
namespace {

struct Theme {
    const char* name;
    std::vector<std::pair<int, COLORREF>> colours;
    bool highContrast;
};

const Theme kThemes[] = {
    {"default", {}, false},
    {"dark",
     {{COLOR_WINDOW, RGB(32, 32, 32)},
      {COLOR_WINDOWTEXT, RGB(255, 255, 255)},
      {COLOR_BTNFACE, RGB(45, 45, 45)},
      {COLOR_BTNTEXT, RGB(255, 255, 255)},
      {COLOR_GRAYTEXT, RGB(150, 150, 150)},
      {COLOR_3DHILIGHT, RGB(90, 90, 90)},
      {COLOR_BTNSHADOW, RGB(20, 20, 20)},
      {COLOR_3DDKSHADOW, RGB(0, 0, 0)},
      {COLOR_HIGHLIGHT, RGB(0, 90, 160)},
      {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)}},
     false},
    {"high contrast black",
     {{COLOR_WINDOW, RGB(0, 0, 0)},
      {COLOR_WINDOWTEXT, RGB(255, 255, 255)},
      {COLOR_BTNFACE, RGB(0, 0, 0)},
      {COLOR_BTNTEXT, RGB(255, 255, 255)},
      {COLOR_GRAYTEXT, RGB(63, 242, 63)},
      {COLOR_3DHILIGHT, RGB(255, 255, 255)},
      {COLOR_BTNSHADOW, RGB(255, 255, 255)},
      {COLOR_3DDKSHADOW, RGB(255, 255, 255)},
      {COLOR_HIGHLIGHT, RGB(26, 235, 255)},
      {COLOR_HIGHLIGHTTEXT, RGB(0, 0, 0)}},
     true},
};

/// The system's colours of a theme, and the window told of High Contrast, while it lives; then as
/// they were.
class ThemeInForce {
  public:
    ThemeInForce(const Theme& theme, win32face::Win32Window& window) : window_(window) {
        std::vector<int> indices;
        std::vector<COLORREF> values;
        for (const auto& [index, colour] : theme.colours) {
            saved_.emplace_back(index, GetSysColor(index));
            indices.push_back(index);
            values.push_back(colour);
        }
        if (!indices.empty()) SetSysColors(static_cast<int>(indices.size()), indices.data(), values.data());
        window_.overrideHighContrast(theme.highContrast);
    }
    ~ThemeInForce() {
        std::vector<int> indices;
        std::vector<COLORREF> values;
        for (const auto& [index, colour] : saved_) {
            indices.push_back(index);
            values.push_back(colour);
        }
        if (!indices.empty()) SetSysColors(static_cast<int>(indices.size()), indices.data(), values.data());
        window_.overrideHighContrast(std::nullopt);
    }
    ThemeInForce(const ThemeInForce&) = delete;
    ThemeInForce& operator=(const ThemeInForce&) = delete;

  private:
    win32face::Win32Window& window_;
    std::vector<std::pair<int, COLORREF>> saved_;
};

class Win32Themes : public Win32WindowTest, public ::testing::WithParamInterface<Theme> {
  protected:
    /// The contrast of every caption in sight in the layout `layout` makes.
    void expectEveryCaptionReads(const char* layout) {
        SCOPED_TRACE(layout);
        click(layout);
        // The keyboard off the buttons: the focus rectangle is no part of a caption.
        panel.window().setFocus(panel.logic().reachable("TxtFout") ? "TxtFout" : "CBoxREG");
        const Screenshot shot = screenshot(panel.handle());
        const int inset = MulDiv(6, panel.window().dpi(), 96), box = MulDiv(16, panel.window().dpi(), 96);
        int measured = 0;
        for (const panel::ControlRow& row : panel::controlTable()) {
            const bool caption = row.kind == panel::Kind::Label || row.kind == panel::Kind::Button ||
                                 row.kind == panel::Kind::CheckBox;
            if (!caption || !panel.logic().exposed(row.name) || panel.logic().text(row.name).empty())
                continue;
            // A disabled button of the system's own keeps the system's disabled look, which the WCAG
            // exempts (an inactive control); the captions the window draws itself read, disabled too.
            if (row.kind == panel::Kind::Button && !(row.flags & panel::kColoured) &&
                !panel.logic().control(row.name).enabled) {
                continue;
            }
            SCOPED_TRACE(row.name);
            RECT r = clientRect(row.name);
            if (row.kind == panel::Kind::Button) InflateRect(&r, -inset, -inset);
            if (row.kind == panel::Kind::CheckBox) r.left += box;
            r.right = std::min<LONG>(r.right, shot.width);
            r.bottom = std::min<LONG>(r.bottom, shot.height);
            const double contrast = paneltest::captionContrast(
                [&shot](int x, int y) { return shot.at(x, y); }, r.left, r.top, r.right, r.bottom);
            EXPECT_GE(contrast, panel::kCaptionContrast);
            ++measured;
        }
        if (!panel.window().status().empty()) {
            SCOPED_TRACE("status line");
            RECT r{};
            GetWindowRect(panel.window().statusLine(), &r);
            MapWindowPoints(HWND_DESKTOP, panel.handle(), reinterpret_cast<POINT*>(&r), 2);
            EXPECT_GE(paneltest::captionContrast([&shot](int x, int y) { return shot.at(x, y); }, r.left,
                                                 r.top, r.right, std::min<LONG>(r.bottom, shot.height)),
                      panel::kCaptionContrast);
        }
        EXPECT_GT(measured, 5);
    }
};

TEST_P(Win32Themes, EveryCaptionReadsInEveryLayout) {
    const Theme& theme = GetParam();
    const std::uint32_t defaultBackground = screenshot(panel.handle()).at(1, 1);
    ThemeInForce inForce(theme, panel.window());
    EXPECT_EQ(panel.window().highContrast(), theme.highContrast);
    // The status line says something too.
    click("BtnPWR");
    click("BtnPWR");
    for (const char* layout : {"BtnF1", "BtnLFM", "BtnDIRECT", "BtnREG"}) expectEveryCaptionReads(layout);
    click("BtnF1");
    const std::uint32_t background = screenshot(panel.handle()).at(1, 1);
    if (theme.highContrast) {
        // No texture: the system's dialog colour.
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        EXPECT_EQ(background,
                  static_cast<std::uint32_t>(GetRValue(face) << 16 | GetGValue(face) << 8 | GetBValue(face)));
    } else {
        // The window's own look, whatever the desktop's colours.
        EXPECT_EQ(background, defaultBackground);
    }
}

INSTANTIATE_TEST_SUITE_P(DefaultDarkAndHighContrast, Win32Themes, ::testing::ValuesIn(kThemes),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
}  // namespace win32test
