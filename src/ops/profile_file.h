#pragma once
// Profile files on disk: what the board's 32 profiles should hold, as JSON in and out. The one user of
// nlohmann-json. A file is checked whole as it is read (ops/profiles.h); the batch operations over it
// are in ops/batch.h.
//
//   {"format": "pll5712-profiles", "version": 1,
//    "profiles": [{"profile": 0, "plan": {"mode": "lfm", "fout": "2450,7", "dsm": "Дробный - SDM3"}},
//                 {"profile": 1, "registers": {"R00": "000002", "R02": "200090"}}]}
//
// A profile holds either "plan" (the window's inputs by their keys) or "registers" ("R00".."R0C", six
// hex digits whose first digit is the register's address); what each may hold is said in
// ops/profiles.h. "comment" (a string) may stand at the top and in a profile.
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "ops/profiles.h"

namespace ops {

inline constexpr std::string_view kProfileFileFormat = "pll5712-profiles";
inline constexpr int kProfileFileVersion = 1;
/// The largest profile file read: far above any real one (all 32 profiles take a few kilobytes), low
/// enough that a device that never ends is refused.
inline constexpr std::size_t kMaxProfileFileBytes = std::size_t{16} << 20;
/// The deepest nesting of brackets a file may have (a real one has four levels).
inline constexpr std::size_t kMaxProfileFileDepth = 64;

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
/// Pretty-printed JSON (UTF-8, two-space indent, final newline); parseProfileFile gives the file back.
std::string serializeProfileFile(const ProfileFile& file);

/// Reads a file from disk and parses it; a file that cannot be read, is no plain file or is larger than
/// kMaxProfileFileBytes gives a message naming it, with the system's reason.
ParsedFile loadProfileFile(const std::filesystem::path& path);
/// Reads a profile file from a stream (standard input) up to kMaxProfileFileBytes and parses it; `name`
/// is what messages call it.
ParsedFile readProfileFile(std::istream& in, const std::string& name);

}  // namespace ops
