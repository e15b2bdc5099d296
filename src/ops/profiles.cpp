/*
 * Checks a whole in-memory profile file entry by entry and turns each entry into what its write
 * sends: the computed press for a plan entry, or the raw words in a fixed order. checkProfileFile
 * first runs validateEntry, then planEntry or rawEntry, then the repeated-number check, and stops
 * at the first refusal. On any refusal the entries already built are dropped, so a CheckedFile
 * holds either every entry or none. validateProfileFile runs the same checks, presses included,
 * and keeps only the verdict.
 */
#include "ops/profiles.h"

#include <set>

#include "ops/messages.h"

namespace ops {
namespace {

// R07, the write-profile word: it is left out of a plan entry's compared words, and a raw entry
// takes only its trigger bit from it.
constexpr std::uint8_t kWriteProfileAddress = 0x7;

bool validProfile(int p) {
    return p >= 0 && p < 32;
}

/// The checks of one entry that need no press computed.
std::string validateEntry(const ProfileEntry& entry) {
    const int p = entry.profile;
    if (!validProfile(p)) return messages::entryProfileOutOfRange(p);
    // A plan entry must carry no raw registers; an empty string means it passes here, and
    // planEntry judges its inputs later.
    if (entry.isPlan) return entry.registers.empty() ? std::string() : messages::entryPlanOrRegisters(p);
    if (!entry.plan.empty()) return messages::entryPlanOrRegisters(p);
    if (entry.registers.empty()) return messages::entryWithoutRegisters(p);
    for (const auto& [address, word] : entry.registers) {
        const std::string name = registerName(address);
        // The address goes to its name and back, so an address with no row in chip::kRegisters is
        // refused.
        if (!parseRegisterName(name)) return messages::entryUnknownRegister(p, name);
        // Words are 24 bits, so 0xFFFFFF is the largest; 0x1000000 is refused.
        if (word > 0xFFFFFFu) return messages::entryWordTooLong(p, name);
        // The word's top hex digit must be its address: R02 with 200090 passes, and with 300090 it
        // is refused.
        if (std::string error = wordAddressMismatch(address, word); !error.empty())
            return messages::entryWordRefused(p, error);
        // This refuses R00 words the board reads as commands, any R09, and an R07 that selects
        // another profile.
        if (std::string refusal = profileWordRefusal(p, address, word); !refusal.empty())
            return messages::entryWordRefused(p, refusal);
    }
    return {};
}

/// A plan entry as it goes out: its press for its own profile, its trigger and words; or the refusal.
CheckedEntry planEntry(const ProfileEntry& entry, std::string& error) {
    // The plan is copied so the entry's own number can be appended as the "profile" key, as a list
    // item such as "05".
    std::vector<std::pair<std::string, std::string>> given = entry.plan;
    given.emplace_back("profile", twoDigits(entry.profile));
    const RequestResult request = makeRequest(given);
    if (!request.ok()) {
        error = messages::entryPlanRefused(entry.profile, request.error);
        return {};
    }
    // DIRECT sets pins rather than writing a profile, so there is nothing to write or read back.
    if (request.request->mode == chip::Mode::Direct) {
        error = messages::entryDirect(entry.profile);
        return {};
    }
    const Press press = computePress(*request.request);
    if (!press.ok()) {
        error = messages::entryPlanRefused(entry.profile, press.error);
        return {};
    }
    CheckedEntry out;
    out.press = press.plan;
    out.trigger = press.report.trigger;
    // R07 is dropped because the read-back selects the profile with its own R07.
    for (const ReportWord& w : press.report.words) {
        if (w.address != kWriteProfileAddress) out.words.push_back(w);
    }
    out.packets = static_cast<int>(press.plan.packets.size());
    return out;
}

/// A raw entry as it goes out: R07 only for its trigger, the other words in kRawWriteOrder.
CheckedEntry rawEntry(const ProfileEntry& entry) {
    CheckedEntry out;
    const auto r07 = entry.registers.find(kWriteProfileAddress);
    // With no R07 the trigger is 0; otherwise only bit 0 is kept, which validation has already
    // limited to this profile's word or that word with bit 0 set.
    out.trigger = r07 == entry.registers.end() ? 0 : static_cast<int>(r07->second & 1u);
    // R07 is not in kRawWriteOrder, so it goes out only as the trigger.
    for (std::uint8_t a : kRawWriteOrder) {
        if (const auto it = entry.registers.find(a); it != entry.registers.end())
            out.words.push_back({a, it->second});
    }
    // One packet for the write-profile word plus one per word: R00 and R02 alone give 3.
    out.packets = 1 + static_cast<int>(out.words.size());
    return out;
}

}  // namespace

CheckedFile checkProfileFile(const ProfileFile& file) {
    CheckedFile out;
    if (file.profiles.empty()) {
        out.error = messages::fileHasNoProfiles();
        return out;
    }
    std::set<int> seen;
    for (const ProfileEntry& entry : file.profiles) {
        out.error = validateEntry(entry);
        if (!out.error.empty()) break;
        out.entries.push_back(entry.isPlan ? planEntry(entry, out.error) : rawEntry(entry));
        if (!out.error.empty()) break;
        // The repeated number is checked after the entry is built, so a second occurrence that
        // fails its own checks reports that failure instead.
        if (!seen.insert(entry.profile).second) {
            out.error = messages::profileGivenTwice(entry.profile);
            break;
        }
    }
    // All entries or none: a caller never sees a partial list beside an error.
    if (!out.ok()) out.entries.clear();
    return out;
}

std::string validateProfileFile(const ProfileFile& file) {
    return checkProfileFile(file).error;
}

}  // namespace ops
