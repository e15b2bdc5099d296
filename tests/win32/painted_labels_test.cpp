// The labels the form paints rather than makes, and the controls made only when first in view: a
// caption change repaints its own rectangle and nothing else, a label out of view is never drawn, a
// layout's controls are made the first time it is shown and never again, and screen readers still
// find every label as a simple element of the form's own object. The texture under it all is the
// picture's, lined up with the window's corner wherever it shows.
#include <algorithm>
#include <set>

#include "panel/picture_pixels.h"
#include "window_fixture.h"

namespace win32test {
namespace {

/// Counts the control windows made as children of one window while it lives (a CBT hook sees each
/// CreateWindow before it returns).
class CreationCount {
  public:
    explicit CreationCount(HWND parent) {
        parent_ = parent;
        count_ = 0;
        hook_ = SetWindowsHookExW(WH_CBT, &CreationCount::hook, nullptr, GetCurrentThreadId());
    }
    ~CreationCount() { UnhookWindowsHookEx(hook_); }
    CreationCount(const CreationCount&) = delete;
    CreationCount& operator=(const CreationCount&) = delete;
    int made() const { return count_; }
    bool hooked() const { return hook_ != nullptr; }

  private:
    static LRESULT CALLBACK hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND &&
            reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs->hwndParent == parent_) {
            ++count_;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline HWND parent_ = nullptr;
    static inline int count_ = 0;
    HHOOK hook_ = nullptr;
};

class Win32PaintedLabels : public Win32WindowTest {
  protected:
    /// The window's children: the controls' windows and the status line.
    std::set<HWND> children() {
        std::set<HWND> found;
        for (HWND child = GetWindow(panel.handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            found.insert(child);
        }
        return found;
    }
    /// The controls that are no labels and that the logic has in view.
    int inView() {
        int count = 0;
        for (const panel::ControlRow& row : panel::controlTable()) {
            if (row.kind != panel::Kind::Label && panel.logic().exposed(row.name)) ++count;
        }
        return count;
    }
    bool painted(std::string_view name) {
        const auto& list = panel.window().paintedLabels();
        return std::any_of(list.begin(), list.end(), [name](const auto& p) { return p.name == name; });
    }
    /// Paints what is pending, and nothing else.
    void paintPending() { RedrawWindow(panel.handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }
};

TEST_F(Win32PaintedLabels, ACaptionChangeRepaintsOnlyItsRectangleWithTheNewText) {
    const struct {
        const char* label;
        const char* caption;
    } cases[] = {
        {"LblActP", "Профиль"},
        {"LblFout", "Начальная частота ЛЧМ-сигнала, МГц"},  // two lines, centred, bold
        {"Label1", "Программа"},                            // over nothing but the texture, centred
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Screenshot before = screenshot(panel.handle());
        const RECT area = panel.window().labelArea(c.label);
        panel.logic().setText(c.label, c.caption);
        // Nothing of the window is due for repainting but the label's rectangle.
        HRGN pending = CreateRectRgn(0, 0, 0, 0);
        ASSERT_EQ(GetUpdateRgn(panel.handle(), pending, FALSE), SIMPLEREGION);
        RECT box{};
        GetRgnBox(pending, &box);
        DeleteObject(pending);
        EXPECT_TRUE(EqualRect(&box, &area));
        paintPending();
        // Drawn with its new caption; any other label drawn meanwhile overlaps its rectangle (Label2
        // shares a pixel row with Label1) and was drawn only there.
        bool drawn = false;
        for (const auto& p : panel.window().paintedLabels()) {
            SCOPED_TRACE(p.name);
            RECT common{};
            EXPECT_TRUE(IntersectRect(&common, &p.area, &area));
            if (p.name != c.label) continue;
            drawn = true;
            EXPECT_EQ(p.text, c.caption);
        }
        EXPECT_TRUE(drawn);
        // On screen: the pixels changed inside the rectangle, and only there.
        const Screenshot after = screenshot(panel.handle(), false);
        int inside = 0, outside = 0;
        for (int y = 0; y < after.height; ++y) {
            for (int x = 0; x < after.width; ++x) {
                if (before.at(x, y) == after.at(x, y)) continue;
                const POINT p{x, y};
                ++(PtInRect(&area, p) ? inside : outside);
            }
        }
        EXPECT_GT(inside, 20);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(Win32PaintedLabels, ALabelOutOfViewIsNeverDrawn) {
    // Each layout with labels parked (or hidden) in it: none of those is drawn, on a whole repaint or
    // after a change of its caption, which leaves nothing to repaint.
    for (const char* layout : {"BtnF1", "BtnLFM", "BtnDIRECT", "BtnREG"}) {
        SCOPED_TRACE(layout);
        click(layout);
        screenshot(panel.handle());
        int parked = 0;
        for (const panel::ControlRow& row : panel::controlTable()) {
            if (row.kind != panel::Kind::Label) continue;
            SCOPED_TRACE(row.name);
            EXPECT_EQ(painted(row.name), panel.logic().exposed(row.name));
            if (panel.logic().exposed(row.name)) continue;
            ++parked;
            const std::string caption = panel.logic().text(row.name);
            panel.logic().setText(row.name, "—");
            RECT pending{};
            EXPECT_FALSE(GetUpdateRect(panel.handle(), &pending, FALSE));
            paintPending();
            EXPECT_FALSE(painted(row.name));
            panel.logic().setText(row.name, caption);
        }
        EXPECT_GT(parked, 5);
    }
}

TEST_F(Win32PaintedLabels, ALayoutSwitchMakesTheControlsItShowsExactlyOnce) {
    // At start: a window for every control in view but the labels, and the status line; none else.
    for (const panel::ControlRow& row : panel::controlTable()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(made(row.name), row.kind != panel::Kind::Label && panel.logic().exposed(row.name));
    }
    EXPECT_EQ(children().size(), static_cast<std::size_t>(inView() + 1));

    // The first showing of a layout makes the controls it brings into view, one window each; a second
    // showing makes none, and the windows are those of the first.
    const char* sequence[] = {"BtnLFM", "BtnREG", "BtnDIRECT", "BtnF1", "BtnLFM", "BtnREG", "BtnDIRECT"};
    std::set<HWND> madeBefore = children();
    std::set<std::string> shownBefore;
    for (const char* layout : sequence) {
        SCOPED_TRACE(layout);
        CreationCount creations(panel.handle());
        ASSERT_TRUE(creations.hooked());
        const bool again = shownBefore.count(layout) > 0;
        int fresh = 0;
        for (const panel::ControlRow& row : panel::controlTable()) {
            if (row.kind != panel::Kind::Label && !made(row.name)) ++fresh;
        }
        click(layout);
        int newlyMade = 0;
        for (const panel::ControlRow& row : panel::controlTable()) {
            if (row.kind == panel::Kind::Label) continue;
            SCOPED_TRACE(row.name);
            // Every control in view has its window, made from the logic's state.
            if (panel.logic().exposed(row.name)) {
                ASSERT_TRUE(made(row.name));
                EXPECT_EQ(shown(row.name), true);
                EXPECT_EQ(enabled(row.name), panel.logic().control(row.name).enabled);
            }
            if (made(row.name) && !madeBefore.count(control(row.name))) ++newlyMade;
        }
        EXPECT_EQ(creations.made(), newlyMade);
        EXPECT_LE(newlyMade, fresh);
        if (again) {
            EXPECT_EQ(creations.made(), 0);
        }
        const std::set<HWND> now = children();
        EXPECT_TRUE(std::includes(now.begin(), now.end(), madeBefore.begin(), madeBefore.end()));
        madeBefore = now;
        shownBefore.insert(layout);
    }
    EXPECT_GT(madeBefore.size(), static_cast<std::size_t>(inView() + 1)) << "the parked ones stay made";
}

TEST_F(Win32PaintedLabels, ReadersFindEveryLabelAsASimpleElementOfTheForm) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    screenshot(panel.handle());
    IAccessible* form = panel.window().accessibleObject();
    ASSERT_NE(form, nullptr);
    long count = 0;
    ASSERT_EQ(form->get_accChildCount(&count), S_OK);
    std::vector<const panel::ControlRow*> labels;
    for (const panel::ControlRow& row : panel::controlTable()) {
        if (row.kind == panel::Kind::Label) labels.push_back(&row);
    }
    // The labels come after the child windows, in the table's order.
    const long windows = count - static_cast<long>(labels.size());
    EXPECT_EQ(windows, static_cast<long>(children().size()));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const panel::ControlRow& row = *labels[i];
        SCOPED_TRACE(row.name);
        VARIANT id{};
        id.vt = VT_I4;
        id.lVal = windows + 1 + static_cast<long>(i);
        IDispatch* object = reinterpret_cast<IDispatch*>(1);
        EXPECT_EQ(form->get_accChild(id, &object), S_FALSE);
        EXPECT_EQ(object, nullptr);
        BSTR name = nullptr;
        ASSERT_EQ(form->get_accName(id, &name), S_OK);
        EXPECT_EQ(win32face::utf8(name), panel.logic().accessibleName(row.name));
        SysFreeString(name);
        VARIANT role{};
        ASSERT_EQ(form->get_accRole(id, &role), S_OK);
        EXPECT_EQ(role.lVal, ROLE_SYSTEM_STATICTEXT);
        VARIANT state{};
        ASSERT_EQ(form->get_accState(id, &state), S_OK);
        EXPECT_EQ((state.lVal & STATE_SYSTEM_INVISIBLE) == 0, panel.logic().exposed(row.name));
        if (panel.logic().exposed(row.name)) {
            long left = 0, top = 0, width = 0, height = 0;
            ASSERT_EQ(form->accLocation(&left, &top, &width, &height, id), S_OK);
            RECT area = panel.window().labelArea(row.name);
            MapWindowPoints(panel.handle(), HWND_DESKTOP, reinterpret_cast<POINT*>(&area), 2);
            EXPECT_EQ(left, area.left);
            EXPECT_EQ(top, area.top);
            EXPECT_EQ(width, area.right - area.left);
            // A point on the label, off every control's window, is the label's (the first in the
            // table's order where two overlap: it is painted on top).
            POINT at{area.left + 1, area.top + 1};
            POINT inClient = at;
            ScreenToClient(panel.handle(), &inClient);
            if (ChildWindowFromPointEx(panel.handle(), inClient, CWP_SKIPINVISIBLE) != panel.handle())
                continue;
            long expected = 0;
            for (std::size_t j = 0; j < labels.size() && expected == 0; ++j) {
                const RECT other = panel.window().labelArea(labels[j]->name);
                if (panel.logic().exposed(labels[j]->name) && PtInRect(&other, inClient)) {
                    expected = windows + 1 + static_cast<long>(j);
                }
            }
            VARIANT hit{};
            ASSERT_EQ(form->accHitTest(at.x, at.y, &hit), S_OK);
            ASSERT_EQ(hit.vt, VT_I4);
            EXPECT_EQ(hit.lVal, expected);
        }
    }
    form->Release();
    CoUninitialize();
}

TEST_F(Win32PaintedLabels, TheTextureShowsLinedUpWithTheWindowUnderEverythingDrawnOnIt) {
    const panel::Pixels texture = panel::brushedMetal(panel::kTextureWidth, panel::kTextureHeight);
    auto metal = [&texture](int x, int y) {
        return texture.argb[static_cast<std::size_t>(y % texture.height) * static_cast<std::size_t>(texture.width) +
                            static_cast<std::size_t>(x % texture.width)] &
               0xFFFFFFu;
    };
    const int dpi = panel.window().dpi();
    auto px = [dpi](int twips) { return MulDiv(twips, dpi, 1440); };
    // Each layout, with its own labels and transparent controls (the register map's many check boxes).
    for (const char* layout : {"BtnF1", "BtnLFM", "BtnREG"}) {
        SCOPED_TRACE(layout);
        click(layout);
        const Screenshot shot = screenshot(panel.handle());
        // What stands on the texture: the controls' windows (the status line among them), the labels in
        // view and the frame lines.
        struct Part {
            std::string name;
            RECT area;
            bool transparent;  ///< a painted label or a system control drawn on the texture it is handed
        };
        std::vector<Part> parts;
        for (HWND child = GetWindow(panel.handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (!IsWindowVisible(child)) continue;
            RECT r{};
            GetWindowRect(child, &r);
            MapWindowPoints(HWND_DESKTOP, panel.handle(), reinterpret_cast<POINT*>(&r), 2);
            const std::string name = panel.window().nameOf(child);
            const bool checkBox = std::any_of(
                panel::controlTable().begin(), panel::controlTable().end(),
                [&name](const panel::ControlRow& row) { return row.name == name && row.kind == panel::Kind::CheckBox; });
            const bool status = child == panel.window().statusLine();
            parts.push_back({status ? "status line" : name, r, checkBox || status});
        }
        for (const panel::ControlRow& row : panel::controlTable()) {
            if (row.kind == panel::Kind::Label && panel.logic().exposed(row.name)) {
                parts.push_back({row.name, panel.window().labelArea(row.name), true});
            }
        }
        for (const panel::LineRow& row : panel::lineTable()) {
            const panel::LineState& l = panel.logic().line(row.name);
            if (!l.visible) continue;
            parts.push_back({std::string(row.name),
                             {std::min(px(l.x1), px(l.x2)) - 2, std::min(px(l.y1), px(l.y2)) - 2,
                              std::max(px(l.x1), px(l.x2)) + 3, std::max(px(l.y1), px(l.y2)) + 3},
                             false});
        }
        // Everywhere else, every pixel is the texture's at the same place.
        int background = 0, wrong = 0;
        for (int y = 0; y < shot.height; ++y) {
            for (int x = 0; x < shot.width; ++x) {
                const POINT p{x, y};
                if (std::any_of(parts.begin(), parts.end(), [p](const Part& part) { return PtInRect(&part.area, p); }))
                    continue;
                ++background;
                if (shot.at(x, y) != metal(x, y)) ++wrong;
            }
        }
        EXPECT_GT(background, shot.width * shot.height / 4);
        EXPECT_EQ(wrong, 0);
        // Under a caption or a check box, the pixels its ink leaves are the texture's at the same place
        // (moved by a pixel, hardly any would be).
        int transparent = 0;
        const RECT client{0, 0, shot.width, shot.height};
        for (const Part& part : parts) {
            RECT seen{};
            // A parked control stands beyond the client area.
            if (!part.transparent || !IntersectRect(&seen, &part.area, &client)) continue;
            SCOPED_TRACE(part.name);
            ++transparent;
            int pixels = 0, same = 0;
            for (int y = seen.top; y < seen.bottom; ++y) {
                for (int x = seen.left; x < seen.right; ++x) {
                    ++pixels;
                    if (shot.at(x, y) == metal(x, y)) ++same;
                }
            }
            EXPECT_GT(same, pixels / 3) << same << " of " << pixels;
        }
        EXPECT_GT(transparent, 5);
    }
}

}  // namespace
}  // namespace win32test
