#pragma once
// Profile files: what the board's 32 profiles should hold, as JSON, and the two batch operations over
// them: apply (write every profile of a file, optionally read each back and compare) and dump (read
// profiles into a file). A file is validated as a whole before the first packet: a bad file sends
// nothing.
//
//   {"format": "pll5712-profiles", "version": 1,
//    "profiles": [{"profile": 0, "plan": {"mode": "lfm", "fout": "2450,7", "dsm": "Дробный - SDM3"}},
//                 {"profile": 1, "registers": {"R00": "000002", "R02": "200090"}}]}
//
// A profile holds either a plan (the window's inputs by their keys, see ops::inputKeys(); what is not
// given keeps the window's initial text; "profile" is the entry's own number and DIRECT mode writes no
// profile, so neither is a plan key) or raw register words ("R00".."R0C", six hex digits whose first
// digit is the register's address; an R00 word whose first byte is 01, 02, 04 or 05 is refused, as the
// board takes such a packet for one of its commands). R07, the write-profile word, may only select its own
// profile; its bit 0 is the trigger source of the words. R09 is the active-profile word: it is the chip's
// choice, not a profile's contents, and is refused. "comment" (a string) may stand at the top and in a
// profile.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chip/register_words.h"
#include "ops/operations.h"
#include "ops/output_file.h"
#include "ops/request.h"

namespace ops {

inline constexpr std::string_view kProfileFileFormat = "pll5712-profiles";
inline constexpr int kProfileFileVersion = 1;
/// The largest profile file read: far above any real one (all 32 profiles take a few kilobytes), low
/// enough that a device that never ends is refused.
inline constexpr std::size_t kMaxProfileFileBytes = std::size_t{16} << 20;
/// The deepest nesting of brackets a file may have (a real one has four levels).
inline constexpr std::size_t kMaxProfileFileDepth = 64;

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

/// A file, or the message that says where and why it is refused (Russian).
struct ParsedFile {
    std::optional<ProfileFile> file;
    std::string error;
    bool ok() const { return file.has_value(); }
};

/// Parses and validates a whole file: JSON syntax (the message gives line and column), the format
/// name and version, unknown or repeated keys, profile numbers outside 0..31 or given twice, words that
/// are not six hex digits or carry another register's address, R07 selecting another profile, R09, plan
/// values that are no list item, and plan inputs the press refuses.
ParsedFile parseProfileFile(std::string_view json);
/// The same checks for a model built in code (the Python module's dict goes through the JSON text;
/// this is for callers that assemble entries themselves). Empty when the file is good.
std::string validateProfileFile(const ProfileFile& file);
/// Pretty-printed JSON (UTF-8, two-space indent, final newline); parseProfileFile gives the file back.
std::string serializeProfileFile(const ProfileFile& file);

/// Reads a file from disk and parses it; a file that cannot be read, is no plain file or is larger than
/// kMaxProfileFileBytes gives a message naming it, with the system's reason.
ParsedFile loadProfileFile(const std::filesystem::path& path);
/// Reads a profile file from a stream (standard input) up to kMaxProfileFileBytes and parses it; `name`
/// is what messages call it.
ParsedFile readProfileFile(std::istream& in, const std::string& name);

/// The write-profile trigger of an entry: the plan's "trig", or bit 0 of a raw R07, else 0.
int entryTrigger(const ProfileEntry& entry);
/// The words apply writes for an entry and verify compares: a plan's words, or the raw words, both
/// without R07 (the read-back selects the profile with its own R07 first, so comparing it would only
/// compare the read's own word). Empty for an entry the press refuses.
std::vector<ReportWord> expectedWords(const ProfileEntry& entry);

/// One register that read back different from what the file holds.
struct Mismatch {
    int profile = 0;
    std::uint8_t address = 0;
    chip::RegisterWord expected = 0;
    chip::RegisterWord actual = 0;
    bool operator==(const Mismatch&) const = default;
};

/// What became of one profile of a file.
struct ProfileOutcome {
    int profile = 0;
    Outcome write;                ///< status Done: every word went out; otherwise how far it got
    std::optional<Outcome> read;  ///< with verify: the read-back
    bool attempted = false;       ///< false for profiles after a failure, which were not touched
};

/// Progress of a batch: `done` of `total` steps (a step is one profile written or read).
using Progress = std::function<void(int done, int total)>;

struct ApplyOptions {
    bool verify = false;
    Progress progress;
};

struct ApplyResult {
    /// Done when every profile was written (and read back, with verify); otherwise the first thing that
    /// stopped it: Refused (the file; nothing sent), BoardAbsent (nothing sent), BoardError.
    Outcome outcome;
    std::vector<ProfileOutcome> profiles;  ///< one per profile of the file, in file order
    std::vector<Mismatch> mismatches;      ///< with verify: every register that differs
    int packets = 0;                       ///< packets that reached the board
    bool verified = false;                 ///< every profile was read back
};

/// Writes every profile of the file over one connection (one open, one presence check), in file
/// order; with verify, then reads each back and compares the words it wrote. Validates the file first.
ApplyResult apply(const ProfileFile& file, Operations& operations, const ApplyOptions& options = {});

/// Profiles to dump from a list text: "0-31", "5", "0,3,8-11" (blanks allowed around numbers).
struct ProfileList {
    std::vector<int> profiles;
    std::string error;
    bool ok() const { return error.empty(); }
};
ProfileList parseProfileList(std::string_view text);

struct DumpResult {
    Outcome outcome;   ///< Done when every profile was read
    ProfileFile file;  ///< the profiles read, as raw words (the ten data registers, no R07 or R09)
};

/// Reads the profiles over one connection. The read selects each profile with the write-profile word
/// (with `trigger`) and the active-profile word, so afterwards the last one read is the active profile.
/// A reply whose address is not the register asked for stops the dump as a board error.
DumpResult dump(std::span<const int> profiles, Operations& operations, int trigger = 0,
                const Progress& progress = {});

}  // namespace ops
