/*
 * Makes a set of simulated boards behave as a USB library, injecting the faults named in a
 * comma-separated settings string. The constructor first builds one slot per board and replays
 * each slot's state file, then applies the fault settings; any unknown setting marks the whole
 * object broken. Each library call starts with beginCall, which counts the call and applies vanish
 * and reorder. It then logs the call and returns kBadSetting while broken. Handles carry their
 * slot's index above the board's own handle, so Write, Read and Close find their board through
 * slotOf even after order_ is reshuffled.
 */
#include "fault_boards.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace faultusb {

using boardlink::SimulatedBoard;
using boardlink::UsbCallStatus;
using boardlink::UsbHandle;

namespace {

// Faults return the simulated board's own failure status, so an injected fault looks like a
// refusal by the board itself.
constexpr UsbCallStatus kFail = SimulatedBoard::kFailStatus;
/// A handed-out handle carries its board's slot above the simulated board's own handle.
constexpr unsigned kSlotShift = 20;
// Low 20 bits hold the board's handle: slot index 1 with inner handle 1 becomes (2 << 20) | 1 =
// 0x200001, and slotOf splits it back into slots_[1] and 1.
constexpr UsbHandle kInnerMask = (UsbHandle{1} << kSlotShift) - 1;

// Upper-case byte pairs joined by single spaces, e.g. {0x0F, 0x70} gives "0F 70"; b holds a space,
// two digits and the terminator.
std::string hexBytes(const std::uint8_t* p, std::size_t n) {
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", static_cast<unsigned>(p[i]));
        s += b;
    }
    return s;
}

// An empty string gives no parts and a trailing separator adds none, but "a,,b" yields an empty
// middle part, which the constructor drops.
std::vector<std::string> split(const std::string& s, char separator) {
    std::vector<std::string> parts;
    std::stringstream all(s);
    for (std::string part; std::getline(all, part, separator);) parts.push_back(part);
    return parts;
}

}  // namespace

// pendingRead holds the register of a read-back request whose reply has not been read yet.
struct FaultBoards::Slot {
    SimulatedBoard board;
    std::string statePath;
    std::optional<std::uint8_t> pendingRead;
};

FaultBoards::FaultBoards(const std::string& settings, bool keepLines) : keepLines_(keepLines) {
    std::vector<std::string> all;
    for (const std::string& s : split(settings, ','))
        if (!s.empty()) all.push_back(s);
    std::vector<std::string> serials;
    // The boards and their state come first: replaying it goes through Write, which the fault counts
    // must not see.
    for (const std::string& s : all) {
        if (s.rfind("state=", 0) == 0) statePath_ = s.substr(6);
        if (s.rfind("log=", 0) == 0) logPath_ = s.substr(4);
        if (s.rfind("boards=", 0) == 0) serials = split(s.substr(7), ':');
    }
    // Without boards= there is exactly one slot, carrying the simulated board's default serial.
    several_ = !serials.empty();
    if (!several_) serials.push_back(SimulatedBoard().serial());
    for (const std::string& serial : serials) {
        auto slot = std::make_unique<Slot>();
        slot->board.setSerial(serial);
        // With several boards each one keeps its own file, PATH.SERIAL, so their registers never
        // mix.
        if (!statePath_.empty()) slot->statePath = several_ ? statePath_ + "." + serial : statePath_;
        replay(*slot);
        order_.push_back(slot.get());
        slots_.push_back(std::move(slot));
    }
    // Runs after the slots exist because reorder= checks its serials against them through board().
    for (const std::string& s : all) {
        if (!apply(s)) {
            std::fprintf(stderr, "fault_usb: unknown PLL_FAKE_USB setting \"%s\"\n", s.c_str());
            broken_ = true;
        }
    }
}

FaultBoards::~FaultBoards() = default;

// A missing or unreadable file leaves the board at its defaults. Replay drives the board directly,
// so it never reaches the call counters, the fault counts or the log.
void FaultBoards::replay(Slot& slot) {
    if (slot.statePath.empty()) return;
    std::ifstream in(slot.statePath);
    if (!in) return;
    UsbHandle handle = 1;
    slot.board.Open(0, &handle);
    for (std::string line; std::getline(in, line);) {
        std::istringstream bytes(line);
        std::uint8_t packet[16] = {};
        unsigned v = 0;
        // Reading stops at the first token that is not hex; the remaining bytes of the packet stay
        // zero.
        for (std::size_t i = 0; i < 16 && (bytes >> std::hex >> v); ++i)
            packet[i] = static_cast<std::uint8_t>(v);
        std::uint32_t written = 0;
        slot.board.Write(handle, packet, 16, &written, nullptr);
    }
    slot.board.Close(handle);
}

bool FaultBoards::apply(const std::string& s) {
    const auto eq = s.find('=');
    const std::string name = s.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : s.substr(eq + 1);
    // Only plain decimal digits count as a number, so "fail-write=" and "fail-write=-1" are both
    // rejected as unknown.
    const bool number = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    // These were already taken by the first pass; accepting them here keeps them from being
    // reported as unknown.
    if (name == "state" || name == "log" || name == "boards") return true;
    if (name == "absent" && value.empty()) {
        setPresent(false);
    } else if (name == "open-fail" && value.empty()) {
        for (auto& slot : slots_) slot->board.setOpenStatus(kFail);
    } else if (name == "fail-write" && number) {
        failWrite_ = std::stoul(value);
    } else if (name == "fail-read" && number) {
        failRead_ = std::stoul(value);
    } else if (name == "delay" && number) {
        delayMs_ = std::stoul(value);
    } else if (name == "vanish" && number) {
        vanishAt_ = std::stoul(value);
    } else if (name == "no-serial" && number) {
        noSerial_ = std::stoul(value);
    } else if (name == "reorder") {
        std::vector<std::string> parts = split(value, ':');
        if (parts.empty() || parts[0].empty() ||
            parts[0].find_first_not_of("0123456789") != std::string::npos)
            return false;
        // "reorder=5" with no serials is valid: at call 5 order_ is cleared, which unplugs every
        // board.
        Reorder r{std::stoul(parts[0]), {parts.begin() + 1, parts.end()}};
        for (const std::string& serial : r.serials)
            if (!board(serial)) return false;
        reorders_.push_back(std::move(r));
    } else if (name == "corrupt") {
        Corruption c{};
        // For example "2:0A:FF0000" gives profile 2, register 0x0A and mask 0xFF0000; the mask is
        // then cut to 24 bits.
        char r[8] = {}, m[16] = {};
        if (std::sscanf(value.c_str(), "%d:%7[0-9A-Fa-f]:%15[0-9A-Fa-f]", &c.profile, r, m) != 3)
            return false;
        c.address = static_cast<unsigned>(std::stoul(r, nullptr, 16));
        c.mask = static_cast<std::uint32_t>(std::stoul(m, nullptr, 16)) & 0xFFFFFFu;
        corruptions_.push_back(c);
    } else {
        return false;
    }
    return true;
}

SimulatedBoard* FaultBoards::board(const std::string& serial) {
    for (auto& slot : slots_)
        if (slot->board.serial() == serial) return &slot->board;
    return nullptr;
}

void FaultBoards::setPresent(bool present) {
    present_ = present;
    for (auto& slot : slots_) slot->board.setPresent(present);
}

// calls_ is compared before it is incremented, so vanish=0 unplugs before the very first call.
// When several reorders share one call number, the last one decides the order.
void FaultBoards::beginCall() {
    if (vanishAt_ && calls_ == *vanishAt_) setPresent(false);
    for (const Reorder& r : reorders_) {
        if (r.atCall != calls_) continue;
        order_.clear();
        for (const std::string& serial : r.serials)
            for (auto& slot : slots_)
                if (slot->board.serial() == serial) order_.push_back(slot.get());
    }
    ++calls_;
}

void FaultBoards::log(const std::string& line) {
    if (keepLines_) lines_.push_back(line);
    // The file is reopened in append mode for every line, so lines from earlier calls and earlier
    // processes are kept.
    if (!logPath_.empty()) std::ofstream(logPath_, std::ios::app) << line << '\n';
}

std::string FaultBoards::at(const Slot& slot) const {
    return several_ ? " @" + slot.board.serial() : std::string();
}

FaultBoards::Slot* FaultBoards::slotOf(UsbHandle handle, UsbHandle& inner) {
    const UsbHandle slot = handle >> kSlotShift;
    // Slot number 0 marks a handle this object never handed out, such as a caller's raw
    // placeholder.
    if (slot == 0 || slot > slots_.size()) return nullptr;
    inner = handle & kInnerMask;
    return slots_[slot - 1].get();
}

UsbCallStatus FaultBoards::GetNumDevices(std::uint32_t* numDevices) {
    beginCall();
    log("GetNumDevices");
    if (broken_) return kBadSetting;
    if (!numDevices) return kFail;
    *numDevices = present_ ? static_cast<std::uint32_t>(order_.size()) : 0;
    return present_ ? 0 : kFail;
}

UsbCallStatus FaultBoards::GetProductString(std::uint32_t deviceIndex, char* buffer, std::uint32_t options) {
    beginCall();
    log(several_ ? "GetProductString " + std::to_string(deviceIndex) + " " + std::to_string(options)
                 : std::string("GetProductString"));
    if (broken_) return kBadSetting;
    // Only the serial query (option 0) is failed by no-serial; other options still reach the
    // board.
    if (deviceIndex >= order_.size() || (options == 0 && noSerial_ == deviceIndex)) return kFail;
    // Each simulated board is a single device, so it is always asked for its own index 0.
    return order_[deviceIndex]->board.GetProductString(0, buffer, options);
}

UsbCallStatus FaultBoards::SetTimeouts(std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) {
    beginCall();
    log("SetTimeouts");
    if (broken_) return kBadSetting;
    // Only the first board receives the timeouts.
    return slots_.front()->board.SetTimeouts(readTimeoutMs, writeTimeoutMs);
}

UsbCallStatus FaultBoards::Open(std::uint32_t deviceNumber, UsbHandle* handle) {
    beginCall();
    if (deviceNumber >= order_.size() || !handle) {
        log("Open");
        return broken_ ? kBadSetting : kFail;
    }
    Slot& slot = *order_[deviceNumber];
    log("Open" + at(slot));
    if (broken_) return kBadSetting;
    UsbHandle inner = *handle;
    const UsbCallStatus status = slot.board.Open(0, &inner);
    if (status != 0) return status;
    // The index is taken in slots_, not order_, so a handle stays valid after a reorder renumbers
    // the devices.
    const auto index = static_cast<UsbHandle>(
        std::find_if(slots_.begin(), slots_.end(), [&](const auto& s) { return s.get() == &slot; }) -
        slots_.begin());
    *handle = ((index + 1) << kSlotShift) | inner;
    return 0;
}

UsbCallStatus FaultBoards::Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                                 std::uint32_t* written, void* overlapped) {
    beginCall();
    UsbHandle inner = 0;
    Slot* slot = slotOf(handle, inner);
    log("Write" + (slot ? at(*slot) : std::string()) + " " +
        (buffer && count == 16 ? hexBytes(buffer, 16) : std::string("?")));
    if (broken_) return kBadSetting;
    if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
    // The count advances before the failure check and even for unknown handles, so fail-write=N
    // counts every write that reaches this point.
    const std::size_t index = writes_++;
    if (written) *written = 0;
    if (!slot || failWrite_ == index) return kFail;
    const UsbCallStatus status = slot->board.Write(inner, buffer, count, written, overlapped);
    if (status == 0 && written && *written == 16) {
        // An 8F E0 request remembers its register (byte 3) for the next Read; 0F packets are
        // appended to the state file for later replay.
        if (buffer[0] == 0x8F && buffer[1] == 0xE0) slot->pendingRead = buffer[3];
        if (buffer[0] == 0x0F && !slot->statePath.empty())
            std::ofstream(slot->statePath, std::ios::app) << hexBytes(buffer, 16) << '\n';
    }
    return status;
}

UsbCallStatus FaultBoards::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count,
                                std::uint32_t* read, void* overlapped) {
    beginCall();
    UsbHandle inner = 0;
    Slot* slot = slotOf(handle, inner);
    log("Read" + (slot ? at(*slot) : std::string()));
    if (broken_) return kBadSetting;
    // Counted in the same way as writes, including reads that fail.
    const std::size_t index = reads_++;
    if (read) *read = 0;
    if (!slot || failRead_ == index) return kFail;
    const UsbCallStatus status = slot->board.Read(inner, buffer, count, read, overlapped);
    if (status == 0 && read && *read == 16 && slot->pendingRead) {
        for (const Corruption& c : corruptions_) {
            // The corruption matches both the requested register and the profile active at the
            // time of the read; mask 0x0000FF, for example, flips only byte 3.
            if (c.address == *slot->pendingRead && c.profile == slot->board.activeProfile()) {
                buffer[1] ^= static_cast<std::uint8_t>(c.mask >> 16);
                buffer[2] ^= static_cast<std::uint8_t>(c.mask >> 8);
                buffer[3] ^= static_cast<std::uint8_t>(c.mask);
            }
        }
    }
    // Cleared after every read on a known handle, even a failed one, so a later read with no new
    // request comes back unaltered.
    slot->pendingRead.reset();
    return status;
}

UsbCallStatus FaultBoards::Close(UsbHandle handle) {
    beginCall();
    UsbHandle inner = 0;
    Slot* slot = slotOf(handle, inner);
    log("Close" + (slot ? at(*slot) : std::string()));
    if (broken_) return kBadSetting;
    return slot ? slot->board.Close(inner) : kFail;
}

}  // namespace faultusb
