#pragma once
// What a profile file holds, in memory, and its checks: each profile holds either a plan (the window's
// inputs by their keys, see ops::inputKeys(); what is not given keeps the window's initial text;
// "profile" is the entry's own number and DIRECT mode writes no profile, so neither is a plan key) or raw
// register words ("R00".."R0C"; an R00 word whose first byte is 01, 02, 04 or 05 is refused, as the board
// takes such a packet for one of its commands). R07, the write-profile word, may only select its own
// profile; its bit 0 is the trigger source of the words. R09 is the active-profile word: it is the chip's
// choice, not a profile's contents, and is refused.
//
// A checked file keeps what each entry writes (its press, trigger and words), computed once: the batch
// operations send and compare exactly that.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chip/plans.h"
#include "chip/register_words.h"
#include "ops/request.h"

namespace ops {

/// One profile of a file.
struct ProfileEntry {
    int profile = 0;  ///< 0..31
    /// A plan: the given keys and their texts (list values as the item's text), in inputKeys() order.
    /// Empty when the entry holds registers.
    std::vector<std::pair<std::string, std::string>> plan;
    /// Raw words by address; empty when the entry holds a plan.
    std::map<std::uint8_t, chip::RegisterWord> registers;
    bool isPlan = false;
    std::string comment;
    bool operator==(const ProfileEntry&) const = default;
};

struct ProfileFile {
    std::vector<ProfileEntry> profiles;  ///< in file order; each profile number at most once
    std::string comment;
    bool operator==(const ProfileFile&) const = default;
};

/// The order raw words go out: the order of the window's map write, without its two selection words.
inline constexpr std::array<std::uint8_t, 10> kRawWriteOrder{0x0, 0x2, 0x4, 0x6, 0x8,
                                                             0xA, 0xC, 0x1, 0x3, 0x5};

/// One entry as it goes out.
struct CheckedEntry {
    chip::WriteDataPlan press;  ///< a plan entry's press; empty for raw words
    int trigger = 0;  ///< the write-profile word's trigger: the plan's "trig", or bit 0 of a raw R07
    /// What the write leaves in the profile and a read-back compares, in the order sent, without R07 (the
    /// read-back selects the profile with its own R07 first, so comparing it would only compare the
    /// read's own word).
    std::vector<ReportWord> words;
    int packets = 0;  ///< packets of its write: the write-profile word and the words
};

/// A whole file checked: every entry as it goes out, in file order, or the first refusal.
struct CheckedFile {
    std::vector<CheckedEntry> entries;
    std::string error;
    bool ok() const { return error.empty(); }
};

/// Checks a whole file: at least one profile, profile numbers in 0..31 and each once, a plan or
/// registers in each entry, words with their own register's address, no word a profile may not hold,
/// and every plan's press computed (DIRECT refused).
CheckedFile checkProfileFile(const ProfileFile& file);
/// The same checks, for callers that only want the verdict: empty when the file is good.
std::string validateProfileFile(const ProfileFile& file);

}  // namespace ops
