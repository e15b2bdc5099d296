#include "regmap/register_map.h"

#include <algorithm>
#include <vector>

#include "chip/numeric_text.h"
#include "chip/register_words.h"

namespace regmap {
namespace {

std::string joined(const RowTexts& t) {
    return t[0] + t[1] + t[2];
}

}  // namespace

std::string addressText(std::uint8_t address) {
    return boardlink::ByteToHex(address);
}

RowTexts initialRowTexts(std::uint8_t address) {
    const auto it = std::find_if(chip::kRegisters.begin(), chip::kRegisters.end(),
                                 [&](const chip::RegisterInfo& r) { return r.address == address; });
    const auto b = chip::wordBytes(it == chip::kRegisters.end() ? 0 : it->initialWord);
    return {boardlink::ByteToHex(b[0]), boardlink::ByteToHex(b[1]), boardlink::ByteToHex(b[2])};
}

int HexDigitValue(std::string_view character) {
    if (character.size() != 1) return 0;
    const char c = character[0];
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

std::array<std::uint8_t, 3> hexWordBytes(std::string_view rowText) {
    // Pairs are taken over characters, not bytes: a Cyrillic letter typed into a box is one
    // (non-hex) character and must shift the following digits by one place, not two.
    const auto chars = chip::utf8Characters(rowText);
    auto digit = [&](std::size_t i) { return i < chars.size() ? HexDigitValue(chars[i]) : 0; };
    std::array<std::uint8_t, 3> bytes{};
    for (std::size_t k = 0; k < 3; ++k) {
        bytes[k] = static_cast<std::uint8_t>(16 * digit(2 * k) + digit(2 * k + 1));
    }
    return bytes;
}

chip::RegisterWord hexWord(std::string_view rowText) {
    return chip::wordFromBytes(hexWordBytes(rowText));
}

std::optional<int> profileNumber(std::string_view listText) {
    return chip::ProfileFromListText(listText);
}

std::string badProfileMessage(std::string_view listText) {
    return "Профиль «" + std::string(listText) +
           "» не распознан: выберите в списке значение от «Профиль 00» до «Профиль 31».";
}

namespace {

bool twoHexDigits(std::string_view box) {
    return box.size() == 2 && std::all_of(box.begin(), box.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
           });
}

/// The trigger flag of a CBoxTrig text, or the refusal of a text that is none of its items: a typo would
/// otherwise choose the microcontroller's trigger without a word.
std::optional<int> triggerCode(const MapView& view, ops::Operations& operations, ops::Outcome& refused) {
    const ops::Resolved trig = ops::exactListItem(ops::ListId::Trig, view.triggerText());
    if (!trig.ok()) {
        refused = operations.refuse(trig.error);
        return std::nullopt;
    }
    return chip::kTriggerTable.codeFor(trig.text);
}

}  // namespace

std::string rowRefusal(std::uint8_t address, const RowTexts& texts) {
    if (!std::all_of(texts.begin(), texts.end(), twoHexDigits)) {
        return "Строка Reg" + addressText(address) +
               ": в каждом из трёх полей нужны две шестнадцатеричные цифры, а в них " +
               ops::inQuotes(texts[0]) + ", " + ops::inQuotes(texts[1]) + ", " + ops::inQuotes(texts[2]) +
               ".";
    }
    return ops::wordAddressMismatch(address, hexWord(joined(texts)));
}

ops::Outcome WriteProfile(MapView& view, ops::Operations& operations) {
    std::array<std::string, 16> rowText;
    for (std::uint8_t a : kReadOrder) rowText[a] = joined(view.rowTexts(a));
    ops::Outcome refused;
    const auto trigger = triggerCode(view, operations, refused);
    if (!trigger) return refused;
    const std::string listText = view.profileListText();
    const auto profile = profileNumber(listText);
    if (!profile) return operations.refuse(badProfileMessage(listText));
    // A short or non-hex box would shift the row's digits and send its word into another register; a
    // ticked row goes out only as the six digits the user sees.
    for (std::uint8_t a : kRowOrder) {
        if (!view.rowTicked(a)) continue;
        if (const std::string refusal = rowRefusal(a, view.rowTexts(a)); !refusal.empty()) {
            return operations.refuse(refusal);
        }
    }
    // Row 07 goes first, so a ticked map word for the write profile overrides the list's choice.
    std::vector<chip::RegisterWord> words;
    for (std::uint8_t a : kWriteOrder) {
        if (view.rowTicked(a)) words.push_back(hexWord(rowText[a]));
    }
    return operations.writeRegisters(*profile, *trigger, words);
}

ops::Outcome ReadProfile(MapView& view, ops::Operations& operations) {
    ops::Outcome refused;
    const auto trigger = triggerCode(view, operations, refused);
    if (!trigger) return refused;
    const std::string listText = view.profileListText();
    const auto profile = profileNumber(listText);
    if (!profile) return operations.refuse(badProfileMessage(listText));
    return operations.readProfile(
        *profile, *trigger, [&view](std::uint8_t address, const std::array<std::uint8_t, 3>& b) {
            view.setRowTexts(address, {boardlink::ByteToHex(b[0]), boardlink::ByteToHex(b[1]),
                                       boardlink::ByteToHex(b[2])});
        });
}

}  // namespace regmap
