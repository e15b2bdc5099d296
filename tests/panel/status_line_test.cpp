// The status line's report in its strip of two lines: broken at blanks, a word wider than a line
// broken between its characters, a longer report cut with "…" and offered whole as the tooltip.
#include "panel/status_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// One unit a character, whatever its bytes: Cyrillic takes two bytes and one place.
int characters(std::string_view text) {
    int count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

struct Case {
    const char* what;
    std::string report;
    int width;
    std::vector<std::string> lines;
    bool cut;
};

TEST(StatusLine, BreaksAndCutsToTheStrip) {
    const std::vector<Case> cases = {
        {"nothing to say", "", 10, {}, false},
        {"one short line", "Записано", 10, {"Записано"}, false},
        {"exactly a line's width", "0123456789", 10, {"0123456789"}, false},
        {"broken at the blank before the word that does not fit",
         "Профиль 05 записан",
         12,
         {"Профиль 05", "записан"},
         false},
        {"line breaks and runs of blanks are blanks",
         "Плата\r\nне  найдена",
         12,
         {"Плата не", "найдена"},
         false},
        {"a word wider than a line, between its characters", "abcdefghijklmn", 6, {"abcdef", "ghijk…"}, true},
        {"a word wider than a line that fits in two", "abcdefghij k", 6, {"abcdef", "ghij k"}, false},
        {"three lines' worth: the second runs on and is cut",
         "один два три четыре пять",
         9,
         {"один два", "три четы…"},
         true},
        {"two full lines are not cut", "aaaa bbb cccc dddd", 9, {"aaaa bbb", "cccc dddd"}, false},
        {"the cut leaves no blank before the ellipsis",
         "aaaa bbb cccc d eeee",
         8,
         {"aaaa bbb", "cccc d…"},
         true},
        {"a width no character fits still moves on", "ab cd", 0, {"a", "…"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.report);
        const panel::StatusLayout layout = panel::layOutStatus(c.report, c.width, characters);
        EXPECT_EQ(layout.lines, c.lines);
        EXPECT_EQ(layout.cut, c.cut);
        EXPECT_EQ(panel::statusTooltip(c.report, layout), c.cut ? c.report : "");
    }
}

// Whatever the widths of the characters, every line fits, none splits a character, and what is shown
// is the report's beginning in order.
TEST(StatusLine, EveryLineFitsWithProportionalWidths) {
    auto proportional = [](std::string_view text) {
        int width = 0;
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte & 0xC0) == 0x80) continue;
            width += byte == ' ' ? 3 : byte == 'i' || byte == 'l' ? 2 : byte < 0x80 ? 6 : 7;
        }
        return width;
    };
    const std::string report =
        "Не удалось открыть файл «/home/инженер/стенд/profiles-with-a-rather-long-name.json»: строка 12, "
        "столбец 7, ключ «fout», значение «2450,7,1» — не число";
    for (int width : {40, 90, 200, 417}) {
        SCOPED_TRACE(width);
        const panel::StatusLayout layout = panel::layOutStatus(report, width, proportional);
        ASSERT_EQ(layout.lines.size(), 2u);
        EXPECT_TRUE(layout.cut);
        for (const std::string& line : layout.lines) {
            EXPECT_LE(proportional(line), width) << line;
            // Whole characters only: no byte of a character's tail starts a line.
            EXPECT_NE(static_cast<unsigned char>(line.front()) & 0xC0, 0x80) << line;
        }
        // The report's beginning, in order: the first line, then the second up to its "…".
        const std::string& first = layout.lines[0];
        std::string second = layout.lines[1];
        ASSERT_GE(second.size(), 3u);
        ASSERT_EQ(second.substr(second.size() - 3), "…");
        second.resize(second.size() - 3);
        EXPECT_EQ(report.substr(0, first.size()), first);
        const std::size_t at = report.find(second, first.size());
        EXPECT_TRUE(at == first.size() || at == first.size() + 1) << second;
    }
    // Wide enough, the same report in two lines, whole.
    const panel::StatusLayout whole = panel::layOutStatus(report, 600, proportional);
    EXPECT_FALSE(whole.cut);
    EXPECT_EQ(whole.lines.size(), 2u);
    EXPECT_EQ(whole.lines[0] + " " + whole.lines[1], report);
}

}  // namespace
