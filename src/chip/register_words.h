#pragma once
// The chip's twelve registers, their initial words and the code tables that turn
// the window's list texts into field codes. Plain C++: no Qt, no USB.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace chip {

/// A 24-bit chip register word: bits 23..20 the address, bits 19..0 the data.
using RegisterWord = std::uint32_t;

struct RegisterInfo {
    std::uint8_t address;
    RegisterWord initialWord;
};

/// The twelve registers in address order (0x0 to 0xA, then 0xC; 0xB does not exist).
inline constexpr std::array<RegisterInfo, 12> kRegisters{{
    {0x0, 0x000001},
    {0x1, 0x100000},
    {0x2, 0x20003C},
    {0x3, 0x300000},
    {0x4, 0x400000},
    {0x5, 0x500000},
    {0x6, 0x60FFFF},
    {0x7, 0x700000},
    {0x8, 0x844680},
    {0x9, 0x900000},
    {0xA, 0xA0FF38},
    {0xC, 0xC00015},
}};

/// Word from an address and 20 data bits (higher data bits are dropped).
constexpr RegisterWord makeWord(unsigned address, std::uint32_t data) {
    return ((address & 0xFu) << 20) | (data & 0xFFFFFu);
}

/// Bytes 1..3 of a packet carrying the word, most significant first.
constexpr std::array<std::uint8_t, 3> wordBytes(RegisterWord w) {
    return {static_cast<std::uint8_t>((w >> 16) & 0xFF), static_cast<std::uint8_t>((w >> 8) & 0xFF),
            static_cast<std::uint8_t>(w & 0xFF)};
}

/// The word carried by three bytes, most significant first: bytes 1..3 of a packet, or of a reply.
constexpr RegisterWord wordFromBytes(std::uint8_t high, std::uint8_t middle, std::uint8_t low) {
    return (RegisterWord{high} << 16) | (RegisterWord{middle} << 8) | low;
}
constexpr RegisterWord wordFromBytes(const std::array<std::uint8_t, 3>& b) {
    return wordFromBytes(b[0], b[1], b[2]);
}

/// R07: the profile (0..31) the following words go to, and the external-trigger flag.
RegisterWord writeProfileWord(int profile, int extTrigger);
/// R09: the profile (0..31) the chip runs.
RegisterWord activeProfileWord(int profile);

/// One row of a list's code table: the list text and its field code.
struct CodeRow {
    std::string_view text;
    int code;
};

/// A list's code table; a text that matches no row gets `unmatched`.
struct CodeTable {
    std::span<const CodeRow> rows;
    int unmatched;
    int codeFor(std::string_view text) const;
};

// One table per list. The rows are in the list's item order, except where noted.
extern const CodeTable kSdmModeTable;     ///< CBoxDSM -> SdmMode (bits 18..16 of R08)
extern const CodeTable kChargePumpTable;  ///< CBoxIcp -> ChargePumpCode
extern const CodeTable
    kOutSelectTable;  ///< CBoxOUT -> OutSelect; also holds "'0'", which the list does not offer
extern const CodeTable kPdPolarityTable;  ///< CBoxPDP -> PdPolarity
extern const CodeTable kTriggerTable;     ///< CBoxTrig -> ExtTrigger
extern const CodeTable kRepeatTable;      ///< CBoxRepeat -> SweepRepeat (any other text: 0)
extern const CodeTable kDirectionTable;   ///< CBoxDir -> SweepDown (any other text: 1)

/// The one OutSelect text that is not a list item: reached only by typing it.
inline constexpr std::string_view kOutSelectTypedOnly = "'0'";

}  // namespace chip
