#include "ops/profiles.h"

#include <set>

namespace ops {
namespace {

constexpr std::uint8_t kWriteProfileAddress = 0x7;

bool validProfile(int p) {
    return p >= 0 && p < 32;
}

/// The checks of one entry that need no press computed.
std::string validateEntry(const ProfileEntry& entry) {
    const std::string where = profileWhere(entry.profile);
    if (!validProfile(entry.profile)) {
        return "Файл профилей: номер профиля " + std::to_string(entry.profile) +
               " — нужно целое число от 0 до 31.";
    }
    if (entry.isPlan) {
        if (!entry.registers.empty()) return where + ": нужен ровно один из ключей «plan» и «registers».";
        return {};
    }
    if (!entry.plan.empty()) return where + ": нужен ровно один из ключей «plan» и «registers».";
    if (entry.registers.empty()) return where + ": в «registers» нет ни одного регистра.";
    for (const auto& [address, word] : entry.registers) {
        const std::string name = registerName(address);
        if (!parseRegisterName(name)) return where + ": неизвестный регистр " + name + ".";
        if (word > 0xFFFFFFu) return where + ", " + name + ": слово длиннее 24 битов.";
        if (std::string error = wordAddressMismatch(address, word); !error.empty())
            return where + ", " + error;
        if (std::string refusal = profileWordRefusal(entry.profile, address, word); !refusal.empty())
            return where + ", " + refusal;
    }
    return {};
}

/// A plan entry as it goes out: its press for its own profile, its trigger and words; or the refusal.
CheckedEntry planEntry(const ProfileEntry& entry, std::string& error) {
    std::vector<std::pair<std::string, std::string>> given = entry.plan;
    given.emplace_back("profile", twoDigits(entry.profile));
    const RequestResult request = makeRequest(given);
    if (!request.ok()) {
        error = profileWhere(entry.profile) + ": " + request.error;
        return {};
    }
    if (request.request->mode == chip::Mode::Direct) {
        error =
            profileWhere(entry.profile) +
            ": режим DIRECT не записывает профиль (он задаёт выводы микросхемы), в файле профилей его нет.";
        return {};
    }
    const Press press = computePress(*request.request);
    if (!press.ok()) {
        error = profileWhere(entry.profile) + ": " + press.error;
        return {};
    }
    CheckedEntry out;
    out.press = press.plan;
    out.trigger = press.report.trigger;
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
    out.trigger = r07 == entry.registers.end() ? 0 : static_cast<int>(r07->second & 1u);
    for (std::uint8_t a : kRawWriteOrder) {
        if (const auto it = entry.registers.find(a); it != entry.registers.end())
            out.words.push_back({a, it->second});
    }
    out.packets = 1 + static_cast<int>(out.words.size());
    return out;
}

}  // namespace

std::string profileWhere(int profile) {
    return "Профиль " + twoDigits(profile);
}

CheckedFile checkProfileFile(const ProfileFile& file) {
    CheckedFile out;
    if (file.profiles.empty()) {
        out.error = "В файле профилей нет ни одного профиля.";
        return out;
    }
    std::set<int> seen;
    for (const ProfileEntry& entry : file.profiles) {
        out.error = validateEntry(entry);
        if (!out.error.empty()) break;
        out.entries.push_back(entry.isPlan ? planEntry(entry, out.error) : rawEntry(entry));
        if (!out.error.empty()) break;
        if (!seen.insert(entry.profile).second) {
            out.error = "Файл профилей: профиль " + twoDigits(entry.profile) + " указан дважды.";
            break;
        }
    }
    if (!out.ok()) out.entries.clear();
    return out;
}

std::string validateProfileFile(const ProfileFile& file) {
    return checkProfileFile(file).error;
}

}  // namespace ops
