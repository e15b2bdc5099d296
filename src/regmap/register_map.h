#pragma once
// The register map: twelve rows of three hex byte texts, and the two profile
// operations that send the map into a profile and read a profile back into it.
// Plain C++ over MapView, which the window implements with its widgets.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/board_link.h"
#include "ops/operations.h"
#include "ops/request.h"

namespace regmap {

/// Row addresses from top to bottom: even addresses first.
inline constexpr std::array<std::uint8_t, 12> kRowOrder{0x0, 0x2, 0x4, 0x6, 0x8, 0xA,
                                                        0xC, 0x1, 0x3, 0x5, 0x7, 0x9};
/// The order in which "Записать профиль" sends ticked rows: row 07 first, so the map's own
/// write-profile word can override the one from the list; row 09 last.
inline constexpr const auto& kWriteOrder = ops::kRowWriteOrder;
/// The order in which "Считать профиль" reads the registers back.
inline constexpr std::array<std::uint8_t, 12> kReadOrder{0x0, 0x1, 0x2, 0x3, 0x4, 0x5,
                                                         0x6, 0x7, 0x8, 0x9, 0xA, 0xC};

using RowTexts = std::array<std::string, 3>;

/// "00" .. "0C": the two upper-case hex digits that name a row.
std::string addressText(std::uint8_t address);
/// The three byte texts of a row's initial word (the chip's default), e.g. {"84", "46", "80"} for 08.
RowTexts initialRowTexts(std::uint8_t address);

/// A lenient hex digit: "0".."9", "A".."F", "a".."f" give 0..15; anything else, the empty text included, 0.
int HexDigitValue(std::string_view character);
/// Bytes 1..3 from the character pairs 1-2, 3-4, 5-6 of a joined row text (missing characters count as 0).
std::array<std::uint8_t, 3> hexWordBytes(std::string_view rowText);
/// Sends a joined row text as one register word write; no open, no close, no message of its own.
void WriteHexWord(boardlink::BoardLink& board, std::string_view rowText);
/// The register word of a joined row text, as WriteHexWord would send it.
chip::RegisterWord hexWord(std::string_view rowText);

/// Why a ticked row cannot be sent ("Строка Reg02: в каждом из трёх полей нужны две шестнадцатеричные
/// цифры…", or a word whose address is another register's), or "" when its word is the row's own.
std::string rowRefusal(std::uint8_t address, const RowTexts& texts);

/// The profile number 0..31 of a CBoxREG text, or nullopt.
std::optional<int> profileNumber(std::string_view listText);
/// The message for a CBoxREG text that holds no profile number.
std::string badProfileMessage(std::string_view listText);

/// What the profile operations need from the window.
class MapView {
  public:
    virtual ~MapView() = default;
    virtual RowTexts rowTexts(std::uint8_t address) const = 0;
    virtual bool rowTicked(std::uint8_t address) const = 0;
    virtual void setRowTexts(std::uint8_t address, const RowTexts& texts) = 0;
    virtual std::string profileListText() const = 0;  ///< CBoxREG
    virtual std::string triggerText() const = 0;      ///< CBoxTrig
};

/// "Записать профиль": the write-profile word from the list, then the ticked rows as typed; refused, with
/// nothing sent, when CBoxTrig holds no item or a ticked row is not its register's six hex digits.
ops::Outcome WriteProfile(MapView& view, ops::Operations& operations);
/// "Считать профиль": select the profile for writing and running, then read the twelve registers into the
/// map; refused, with nothing sent, when CBoxTrig holds no item.
ops::Outcome ReadProfile(MapView& view, ops::Operations& operations);

}  // namespace regmap
