// Fuzzes the register map's hex boxes and "Записать профиль".
//
// The input is cut at '\n': fields 0 to 2 are the three boxes of one map row (each cut to the two
// characters the box accepts); field 3 holds the settings: two bytes of ticks (bit i of the pair is the
// i-th row from the top: 00, 02, ... 0C, 01, ... 09), then one byte each for the row that gets the three
// texts (by the same count), the number put into "Профиль NN" (0..127, so texts that name no profile
// come up too) and the trigger choice. Missing settings: all rows ticked, row 00, profile 00,
// "Запуск от МК".
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "board_notice.h"
#include "chip/numeric_text.h"
#include "fuzz_support.h"
#include "link/board_link.h"
#include "link/simulated_board.h"
#include "regmap/register_map.h"

namespace {

class FakeMap final : public regmap::MapView {
  public:
    regmap::RowTexts rowTexts(std::uint8_t a) const override { return rows.at(a); }
    bool rowTicked(std::uint8_t a) const override { return ticked.at(a); }
    void setRowTexts(std::uint8_t a, const regmap::RowTexts& t) override { rows[a] = t; }
    std::string profileListText() const override { return profile; }
    std::string triggerText() const override { return trigger; }

    std::map<std::uint8_t, regmap::RowTexts> rows;
    std::map<std::uint8_t, bool> ticked;
    std::string profile;
    std::string trigger;
};

/// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF): what a text box can hold.
bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c < 0x80)
            len = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            len = 2;
        else if (c == 0xE0)
            len = 3, lo = 0xA0;
        else if (c >= 0xE1 && c <= 0xEC)
            len = 3;
        else if (c == 0xED)
            len = 3, hi = 0x9F;
        else if (c >= 0xEE && c <= 0xEF)
            len = 3;
        else if (c == 0xF0)
            len = 4, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3)
            len = 4;
        else if (c == 0xF4)
            len = 4, hi = 0x8F;
        else
            return false;
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
        }
        i += len;
    }
    return true;
}

/// The bytes a row text stands for, worked out the plain way: every character that is not an ASCII hex
/// digit becomes '0', the text is padded with '0' to six digits and read as one hex number.
std::array<std::uint8_t, 3> referenceBytes(std::string_view validUtf8) {
    std::string digits;
    for (std::size_t i = 0; i < validUtf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(validUtf8[i]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte belongs to the character before it
        digits.push_back(std::isxdigit(c) && c < 0x80 ? static_cast<char>(c) : '0');
    }
    digits.resize(6, '0');
    const unsigned long word = std::strtoul(digits.c_str(), nullptr, 16);
    return {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word)};
}

/// A box's text: at most its first two characters.
std::string boxText(const std::string& typed) {
    const auto chars = chip::utf8Characters(typed);
    std::string s;
    for (std::size_t i = 0; i < chars.size() && i < 2; ++i) s.append(chars[i]);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> fields = fuzz::splitFields(fuzz::asText(data, size), '\n');
    const regmap::RowTexts typed{boxText(fuzz::fieldOr(fields, 0, "")), boxText(fuzz::fieldOr(fields, 1, "")),
                                 boxText(fuzz::fieldOr(fields, 2, ""))};
    const std::string settings = fuzz::fieldOr(fields, 3, "");
    auto setting = [&](std::size_t i, unsigned fallback) {
        return i < settings.size() ? static_cast<unsigned char>(settings[i]) : fallback;
    };

    const std::string joined = typed[0] + typed[1] + typed[2];
    const std::string ctx = "boxes [" + typed[0] + "] [" + typed[1] + "] [" + typed[2] + "]";
    const auto bytes = regmap::hexWordBytes(joined);
    const bool valid = isValidUtf8(joined);
    if (valid) {
        const auto expected = referenceBytes(joined);
        FUZZ_CHECK(bytes == expected, ctx + " gave " + fuzz::hexBytes(bytes.data(), 3) + ", expected " +
                                          fuzz::hexBytes(expected.data(), 3));
    }

    FakeMap map;
    const std::uint8_t row = regmap::kRowOrder[setting(2, 0) % regmap::kRowOrder.size()];
    const unsigned ticks = setting(0, 0xFF) | (setting(1, 0x0F) << 8);
    std::size_t tickedCount = 0;
    for (std::size_t i = 0; i < regmap::kRowOrder.size(); ++i) {
        const std::uint8_t a = regmap::kRowOrder[i];
        map.rows[a] = a == row ? typed : regmap::initialRowTexts(a);
        map.ticked[a] = (ticks >> i) & 1;
        tickedCount += map.ticked[a];
    }
    // "Профиль NN" with NN from 00 to 127: characters 9 and 10 name the profile, so 100..127 give 10..12.
    const unsigned number = setting(3, 0) % 128;
    map.profile = std::string("Профиль ") + (number < 10 ? "0" : "") + std::to_string(number);
    const int profile = number < 100 ? static_cast<int>(number) : static_cast<int>(number / 10);
    const bool profileOk = profile <= 31;
    const unsigned triggerPick = setting(4, 1) % 3;
    map.trigger = triggerPick == 0 ? "Внешний запуск" : triggerPick == 1 ? "Запуск от МК" : "по кнопке";
    const std::uint8_t trigger = triggerPick == 0 ? 1 : 0;

    boardlink::SimulatedBoard sim{boardlink::CallRecord::On};
    fuzz::CountingSink messages;
    fuzz::NoEnd end;
    boardlink::BoardLink link(sim, messages, end);
    ops::Operations operations(link, messages);
    regmap::WriteProfile(map, operations);

    const auto packets = sim.packets();
    const std::string ctx2 = ctx + " in row " + regmap::addressText(row) + ", [" + map.profile + "], " +
                             std::to_string(tickedCount) + " rows ticked, " + std::to_string(packets.size()) +
                             " packets";
    FUZZ_CHECK(!sim.isOpen() && !link.connectionOpen(), ctx2 + ": connection left open");
    // Refused before anything goes out, with one message: a profile beyond 31 (its number would run into the
    // address nibble), a trigger text that is no item, or a ticked row that is not two hex digits in each box
    // or whose word begins with another register's address (it would be sent into that register).
    const auto hexValue = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    const bool rowWellFormed = std::all_of(typed.begin(), typed.end(), [&](const std::string& box) {
        return box.size() == 2 && hexValue(box[0]) >= 0 && hexValue(box[1]) >= 0;
    });
    const bool rowRefused = map.ticked[row] && (!rowWellFormed || hexValue(typed[0][0]) != row);
    if (!profileOk || triggerPick == 2 || rowRefused) {
        FUZZ_CHECK(packets.empty() && messages.messages.size() == 1, ctx2);
        return 0;
    }
    FUZZ_CHECK(messages.messages.empty(), ctx2 + ": " + messages.messages.front());
    FUZZ_CHECK(packets.size() == 1 + tickedCount, ctx2);

    const std::array<std::uint8_t, 4> first{0x0F, static_cast<std::uint8_t>(0x70 + profile / 4),
                                            static_cast<std::uint8_t>((profile % 4) * 64), trigger};
    FUZZ_CHECK(std::equal(first.begin(), first.end(), packets[0].begin()),
               ctx2 + ": first " + fuzz::hexBytes(packets[0].data(), 16));

    std::size_t k = 1;
    for (std::uint8_t a : regmap::kWriteOrder) {
        if (!map.ticked[a]) continue;
        const auto& p = packets[k++];
        const regmap::RowTexts& t = map.rows[a];
        const std::string rowText = t[0] + t[1] + t[2];
        const auto want = valid || a != row ? referenceBytes(rowText) : bytes;
        const std::string where =
            ctx2 + ": row " + regmap::addressText(a) + " sent " + fuzz::hexBytes(p.data(), 16);
        FUZZ_CHECK(p[0] == 0x0F && p[1] == want[0] && p[2] == want[1] && p[3] == want[2], where);
        // Nothing was read back, so the rest of the buffer still holds its zeros.
        FUZZ_CHECK(std::all_of(p.begin() + 4, p.end(), [](std::uint8_t b) { return b == 0; }), where);
    }
    return 0;
}
