#include "regmap/register_map.h"

#include <algorithm>

#include "chip/numeric_text.h"
#include "chip/register_words.h"

namespace regmap {
namespace {

std::string joined(const RowTexts& t) {
    return t[0] + t[1] + t[2];
}

/// The profile chosen in CBoxREG. The number goes into the low bits of the address byte, so a
/// number outside 0..31 would send the word to another register: such a text is refused, with a
/// message, before anything is sent.
std::optional<int> chosenProfile(const MapView& view, boardlink::MessageSink& messages) {
    const std::string listText = view.profileListText();
    const auto profile = chip::ProfileFromListText(listText);
    if (!profile) messages.showMessage(badProfileMessage(listText));
    return profile;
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

void WriteHexWord(boardlink::BoardLink& board, std::string_view rowText) {
    const auto b = hexWordBytes(rowText);
    const std::array<std::uint8_t, 4> packet{boardlink::CmdWriteWord, b[0], b[1], b[2]};
    board.sendPacket(packet);
}

std::optional<int> profileNumber(std::string_view listText) {
    return chip::ProfileFromListText(listText);
}

std::string badProfileMessage(std::string_view listText) {
    return "Профиль «" + std::string(listText) +
           "» не распознан: выберите в списке значение от «Профиль 00» до «Профиль 31».";
}

void WriteProfile(MapView& view, boardlink::BoardLink& board, boardlink::MessageSink& messages) {
    std::array<std::string, 16> rowText;
    for (std::uint8_t a : kReadOrder) rowText[a] = joined(view.rowTexts(a));
    const int trigger = chip::kTriggerTable.codeFor(view.triggerText());
    const auto profile = chosenProfile(view, messages);
    if (!profile) return;

    board.OpenBoardConnection();
    if (board.ended()) return;
    board.sendWord(chip::writeProfileWord(*profile, trigger));
    for (std::uint8_t a : kWriteOrder) {
        if (board.ended()) return;
        if (view.rowTicked(a)) WriteHexWord(board, rowText[a]);
    }
    if (board.ended()) return;
    board.CloseBoardConnection();
}

void ReadProfile(MapView& view, boardlink::BoardLink& board, boardlink::MessageSink& messages) {
    const int trigger = chip::kTriggerTable.codeFor(view.triggerText());
    const auto profile = chosenProfile(view, messages);
    if (!profile) return;

    const bool opened = board.OpenBoardConnection();
    if (board.ended()) return;
    board.sendWord(chip::writeProfileWord(*profile, trigger));
    if (board.ended()) return;
    board.sendWord(chip::activeProfileWord(*profile));
    if (board.ended()) return;
    // Each read-back opens a connection of its own, so this one is closed first.
    board.CloseBoardConnection();
    // With no board at the open the user has already been told once; reading on would only
    // repeat the message twelve times and leave the map as it is.
    if (!opened) return;

    for (std::uint8_t a : kReadOrder) {
        RowTexts t;
        if (!board.ReadRegisterWord(a, t[0], t[1], t[2])) return;
        view.setRowTexts(a, t);
    }
}

}  // namespace regmap
