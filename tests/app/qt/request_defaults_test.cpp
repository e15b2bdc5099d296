// The defaults and list items that pll-ctl, profile files and the Python module use are the window's
// own: its initial texts, its items in its order, its starting mode.
#include <algorithm>

#include "app/qt/panel.h"
#include "ops/request.h"
#include "window_fixture.h"

namespace apptest {
namespace {

const app::ControlRow& rowOf(std::string_view control) {
    const auto& table = app::controlTable();
    const auto it =
        std::find_if(table.begin(), table.end(), [&](const app::ControlRow& r) { return r.name == control; });
    EXPECT_NE(it, table.end()) << control;
    return *it;
}

std::vector<std::string> itemsOf(ops::ListId list) {
    const auto items = ops::listItems(list);
    return {items.begin(), items.end()};
}

TEST(RequestDefaults, AreTheWindowsInitialTextsAndItems) {
    for (const ops::InputKey& key : ops::inputKeys()) {
        if (key.kind == ops::InputKind::Mode) continue;
        SCOPED_TRACE(std::string(key.key));
        const app::ControlRow& row = rowOf(key.control);
        EXPECT_EQ(ops::defaultText(key), row.text);
        if (key.kind == ops::InputKind::List) {
            EXPECT_EQ(itemsOf(key.list), row.items);
            EXPECT_EQ(ops::listControl(key.list), key.control);
        }
    }
    const app::ControlRow& act = rowOf(ops::listControl(ops::ListId::ActProfile));
    EXPECT_EQ(itemsOf(ops::ListId::ActProfile), act.items);
    // The labels the window shows beside its lists are the ones messages and help texts name.
    for (auto [list, label] : {std::pair{ops::ListId::Dsm, "LblDSM"},
                               {ops::ListId::Icp, "LblIcp"},
                               {ops::ListId::Pdp, "LblPDP"},
                               {ops::ListId::Out, "LblOUT"},
                               {ops::ListId::Dir, "LblDir"},
                               {ops::ListId::RecProfile, "LblRecP"},
                               {ops::ListId::ActProfile, "LblActP"}}) {
        EXPECT_EQ(ops::listLabel(list), rowOf(label).text);
    }
}

TEST_F(WindowTest, StartsInTheRequestsDefaultMode) {
    EXPECT_EQ(window.currentMode(), ops::kDefaultMode);
}

}  // namespace
}  // namespace apptest
