#pragma once
// The two batch operations over profile files, beside the single requests of operations.h: apply
// (write every profile of a file, optionally read each back and compare) and dump (read profiles into a
// file). Each runs over one connection. A file is checked as a whole before the first packet: a bad
// file sends nothing.
//
// A batch reports on the whole file: its outcome's `sent` counts every packet of the batch that reached
// the board, its `total` every packet the batch consists of, and the message is the one that stopped
// it; each profile says how far it got. The faces print or raise exactly that.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ops/operations.h"
#include "ops/profiles.h"

namespace ops {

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
    /// Written whole and, with verify, read back whole: the profile holds what the file says (a
    /// mismatch aside, which the batch lists).
    bool complete = false;
};

/// Progress of a batch: `done` of `total` steps (a step is one profile written or read).
using Progress = std::function<void(int done, int total)>;

struct ApplyOptions {
    bool verify = false;
    Progress progress;
};

struct ApplyResult {
    /// Done when every profile was written (and read back, with verify); otherwise the first thing that
    /// stopped it: Refused (the file; nothing sent), BoardAbsent (nothing sent), BoardError, Dropped. Its
    /// `sent` and `total` are the whole file's (see above).
    Outcome outcome;
    std::vector<ProfileOutcome> profiles;  ///< one per profile of the file, in file order
    std::vector<Mismatch> mismatches;      ///< with verify: every register that differs
    int packets = 0;                       ///< packets that reached the board (outcome.sent)
    bool verified = false;                 ///< every profile was read back
};

/// Writes every profile of the file over one connection (one open, one presence check), in file
/// order; with verify, then reads each back and compares the words it wrote. Checks the file first.
ApplyResult apply(const ProfileFile& file, Operations& operations, const ApplyOptions& options = {});

/// Profiles to dump from a list text: "0-31", "5", "0,3,8-11" (blanks allowed around numbers).
struct ProfileList {
    std::vector<int> profiles;
    std::string error;
    bool ok() const { return error.empty(); }
};
ProfileList parseProfileList(std::string_view text);

struct DumpResult {
    Outcome outcome;   ///< Done when every profile was read; `sent` and `total` the whole dump's
    ProfileFile file;  ///< the profiles read whole, as raw words (the ten data registers, no R07 or R09)
};

/// Reads the profiles over one connection. The read selects each profile with the write-profile word
/// (with `trigger`) and the active-profile word, so afterwards the last one read is the active profile.
/// A reply whose address is not the register asked for stops the dump as a board error.
DumpResult dump(std::span<const int> profiles, Operations& operations, int trigger = 0,
                const Progress& progress = {});

}  // namespace ops
