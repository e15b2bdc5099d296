/*
 * Runs the profile-file batches over one held connection. apply checks the whole file with
 * checkProfileFile before beginBatch. It then writes each entry through writeData or
 * writeRegisters and, with verify, reads every profile back through readProfile and compares the
 * checked words. dump reads the listed profiles into a ProfileFile. After a successful beginBatch,
 * both end every path with endBatch and build the final Outcome through a local stop that adds the
 * whole batch's sent and total. parseProfileList turns list text into the numbers dump takes.
 */
#include "ops/batch.h"

#include <array>
#include <charconv>
#include <map>
#include <set>

#include "ops/messages.h"

namespace ops {
namespace {

// Register addresses of the write-profile and active-profile words that readProfile sends to
// select a profile; dump leaves their read-back values out of the file.
constexpr std::uint8_t kWriteProfileAddress = 0x7;
constexpr std::uint8_t kActiveProfileAddress = 0x9;
/// The packets of one profile's read-back that count as sent: its two selection words (the reads
/// themselves are not counted).
constexpr int kReadPackets = 2;

bool validProfile(int p) {
    return p >= 0 && p < 32;
}

}  // namespace

ApplyResult apply(const ProfileFile& file, Operations& operations, const ApplyOptions& options) {
    ApplyResult result;
    // One outcome per file entry is made up front, so profiles never reached keep attempted false.
    for (const ProfileEntry& entry : file.profiles) result.profiles.push_back({entry.profile, {}, {}, false});
    // Everything is computed before the connection opens, so a file is sent whole or not at all.
    const CheckedFile checked = checkProfileFile(file);
    if (!checked.ok()) {
        result.outcome = operations.refuse(checked.error);
        return result;
    }
    // Example: two entries of 11 packets each, with verify, give 2 × (11 + 2) = 26.
    int total = 0;
    for (const CheckedEntry& e : checked.entries) total += e.packets + (options.verify ? kReadPackets : 0);
    // Whatever stops the batch, the file's count goes with it: how far the whole file got.
    auto stop = [&](const Outcome& o) {
        result.outcome = {o.status, o.message, result.packets, total};
        return result;
    };

    // Steps, unlike total, count profiles: three profiles with verify make six steps, three writes
    // and then three reads.
    const int steps = static_cast<int>(file.profiles.size()) * (options.verify ? 2 : 1);
    int done = 0;
    // A failed begin leaves no batch open, so there is nothing for endBatch to close here.
    if (Outcome opened = operations.beginBatch(); !opened.ok()) return stop(opened);

    for (std::size_t i = 0; i < file.profiles.size(); ++i) {
        const ProfileEntry& entry = file.profiles[i];
        const CheckedEntry& out = checked.entries[i];
        Outcome written;
        if (entry.isPlan) {
            // A plan entry sends its prepared press; a register entry goes through writeRegisters,
            // which sends the write-profile word with trigger ahead of the listed words.
            written = operations.writeData(out.press);
        } else {
            std::vector<chip::RegisterWord> words;
            for (const ReportWord& w : out.words) words.push_back(w.word);
            written = operations.writeRegisters(entry.profile, out.trigger, words);
        }
        result.profiles[i].attempted = true;
        result.profiles[i].write = written;
        // With verify, completeness waits for the read-back, which sets it again below.
        result.profiles[i].complete = written.ok() && !options.verify;
        result.packets += written.sent;
        // Progress counts steps that succeeded: a failed one is told by its message instead.
        if (!written.ok()) {
            operations.endBatch();
            return stop(written);
        }
        if (options.progress) options.progress(++done, steps);
    }

    if (options.verify) {
        for (std::size_t i = 0; i < file.profiles.size(); ++i) {
            const ProfileEntry& entry = file.profiles[i];
            const CheckedEntry& out = checked.entries[i];
            std::map<std::uint8_t, chip::RegisterWord> actual;
            const Outcome read = operations.readProfile(
                entry.profile, out.trigger, [&](std::uint8_t address, const std::array<std::uint8_t, 3>& b) {
                    actual[address] = chip::wordFromBytes(b);
                });
            result.profiles[i].read = read;
            result.profiles[i].complete = read.ok();
            result.packets += read.sent;
            if (!read.ok()) {
                operations.endBatch();
                return stop(read);
            }
            if (options.progress) options.progress(++done, steps);
            for (const ReportWord& w : out.words) {
                // A register that gave no reply is compared as 0.
                const chip::RegisterWord got = actual.count(w.address) ? actual[w.address] : 0;
                if (got != w.word) result.mismatches.push_back({entry.profile, w.address, w.word, got});
            }
        }
        result.verified = true;
    }
    operations.endBatch();
    return stop({Status::Done, {}, 0, 0});
}

ProfileList parseProfileList(std::string_view text) {
    ProfileList out;
    auto bad = [&](const std::string& reason) { return messages::badProfileList(text, reason); };
    // Accepts one or two decimal digits between spaces, so "05" passes and "005", "+5" or "4a" do
    // not; the value must also lie in 0..31.
    auto number = [](std::string_view s) -> std::optional<int> {
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        int v = 0;
        if (s.empty() || s.size() > 2) return std::nullopt;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || end != s.data() + s.size() || !validProfile(v)) return std::nullopt;
        return v;
    };
    std::set<int> seen;
    std::size_t start = 0;
    // Uses <= so an empty text, or one ending in a comma, still yields an empty part, which the
    // form check refuses.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view part =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // Only the first dash splits a part: "1-2-3" leaves "2-3" as the upper bound, which the
        // number check refuses.
        const std::size_t dash = part.find('-');
        const auto first = number(part.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : number(part.substr(dash + 1));
        if (!first || !last) {
            out.error = bad(messages::profileListForm());
            return out;
        }
        if (*last < *first) {
            out.error = bad(messages::profileListBackwards(part));
            return out;
        }
        for (int p = *first; p <= *last; ++p) {
            // Duplicates are refused across parts as well: "0-3,2" fails at 2. Profiles already
            // pushed stay in out, so callers must test ok() rather than the list.
            if (!seen.insert(p).second) {
                out.error = bad(messages::profileListTwice(p));
                return out;
            }
            out.profiles.push_back(p);
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

DumpResult dump(std::span<const int> profiles, Operations& operations, int trigger,
                const Progress& progress) {
    DumpResult result;
    for (int p : profiles) {
        if (!validProfile(p)) {
            result.outcome = operations.refuse(messages::dumpProfileOutOfRange(p));
            return result;
        }
    }
    const int total = kReadPackets * static_cast<int>(profiles.size());
    int sent = 0;
    auto stop = [&](const Outcome& o) {
        result.outcome = {o.status, o.message, sent, total};
        return result;
    };
    if (Outcome opened = operations.beginBatch(); !opened.ok()) return stop(opened);
    int done = 0;
    for (int p : profiles) {
        ProfileEntry entry;
        entry.profile = p;
        std::optional<std::pair<std::uint8_t, chip::RegisterWord>> stray;
        const Outcome read = operations.readProfile(
            p, trigger, [&](std::uint8_t address, const std::array<std::uint8_t, 3>& b) {
                const chip::RegisterWord w = chip::wordFromBytes(b);
                // The top four bits of the 24-bit word hold its register address; only the first
                // reply whose address differs is kept, and the read still goes on to its end.
                if ((w >> 20) != address && !stray) stray = {address, w};
                // R07 and R09 hold the selection words the read itself sent just before.
                if (address != kWriteProfileAddress && address != kActiveProfileAddress)
                    entry.registers[address] = w;
            });
        sent += read.sent;
        if (!read.ok()) {
            operations.endBatch();
            return stop(read);
        }
        // Checked only after the whole read succeeded, so this profile's packets already count in
        // sent.
        if (stray) {
            operations.endBatch();
            // A reply from another register is the board's fault: a board error, not a refused input.
            return stop(operations.report(
                Status::BoardError,
                messages::strayReply(p, registerName(stray->first), wordText(stray->second)), sent));
        }
        // Only profiles read whole and without a stray reply enter the file, in list order.
        result.file.profiles.push_back(std::move(entry));
        if (progress) progress(++done, static_cast<int>(profiles.size()));
    }
    operations.endBatch();
    return stop({Status::Done, {}, 0, 0});
}

}  // namespace ops
