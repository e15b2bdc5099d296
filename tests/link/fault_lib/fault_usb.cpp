// libSiUSBXp.so for testing the programs as whole processes: the seven USB library functions, exported
// with C linkage like the vendor's, over a SimulatedBoard, with faults chosen by the environment. A
// test puts this library's folder first in LD_LIBRARY_PATH and runs pll-ctl (or the Python module)
// without --simulate; the run-time loader then binds this library as it would bind the real one.
//
// PLL_FAKE_USB holds comma-separated settings (none: a present, healthy board):
//   absent          the board is not plugged in (enumeration fails, so does every open and transfer)
//   open-fail       the board is there but SI_Open fails
//   fail-write=N    write number N (from 0, counting every SI_Write of the process, read-back requests
//                   included) fails with nothing written
//   fail-read=N     read number N (from 0) fails with nothing read
//   vanish=N        the board is unplugged just before library call number N (from 0, every call counts)
//   corrupt=P:R:M   every read-back of register R (hex, e.g. 8 or 0A) while profile P (decimal) is active
//                   comes back with its three word bytes XORed with M (six hex digits)
//   state=PATH      the board keeps its registers between processes: the packets in PATH (one line of
//                   hex bytes each) are replayed at the first call, and each packet the board takes is
//                   appended to it
//   delay=MS        every SI_Write takes MS milliseconds, as a slow board would: two processes on one
//                   board then overlap for long enough to see whether they take turns
//   log=PATH        every library call is appended to PATH as one line: its name, and for SI_Write the
//                   16 bytes ("Write 0F 70 00 00 ..."); a test reads it to see what reached the library
// The library keeps no record of its own beyond log=, so a long run measures the program, not it.
// An unknown setting makes every call fail loudly (status 0xEE and a line on stderr), so a typo in a
// test cannot pass for a healthy board.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/simulated_board.h"

namespace {

using boardlink::SimulatedBoard;
using boardlink::UsbCallStatus;
using boardlink::UsbHandle;

constexpr UsbCallStatus kBadSetting = 0xEE;

struct Corruption {
    int profile;
    unsigned address;
    std::uint32_t mask;
};

std::string hexBytes(const std::uint8_t* p, std::size_t n) {
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", static_cast<unsigned>(p[i]));
        s += b;
    }
    return s;
}

class FaultBoard {
  public:
    FaultBoard() {
        const char* env = std::getenv("PLL_FAKE_USB");
        std::vector<std::string> settings;
        std::stringstream all(env ? env : "");
        for (std::string s; std::getline(all, s, ',');) {
            if (!s.empty()) settings.push_back(s);
        }
        // The state comes first: replaying it goes through Write, which the fault counts must not see.
        for (const std::string& s : settings) {
            if (s.rfind("state=", 0) == 0) statePath_ = s.substr(6);
            if (s.rfind("log=", 0) == 0) logPath_ = s.substr(4);
        }
        const std::size_t replayed = replay();
        for (const std::string& s : settings) {
            if (!apply(s, replayed)) {
                std::fprintf(stderr, "fault_usb: unknown PLL_FAKE_USB setting \"%s\"\n", s.c_str());
                broken_ = true;
            }
        }
    }

    bool broken() const { return broken_; }
    void delay() const {
        if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
    }
    SimulatedBoard& board() { return board_; }

    /// Before every library call: counts it (for vanish=). The simulated board keeps no record of the calls.
    void beginCall() {
        if (vanishAt_ && calls_ == *vanishAt_) board_.setPresent(false);
        ++calls_;
    }

    void log(const std::string& line) {
        if (logPath_.empty()) return;
        std::ofstream(logPath_, std::ios::app) << line << '\n';
    }

    /// After a write the board took: the read request it holds, and the packet for the journal.
    void wrote(const std::uint8_t* p) {
        if (p[0] == 0x8F && p[1] == 0xE0) pendingRead_ = p[3];
        if (p[0] == 0x0F && !statePath_.empty())
            std::ofstream(statePath_, std::ios::app) << hexBytes(p, 16) << '\n';
    }

    /// A reply the board sent: corrupted when a setting asks for it.
    void replied(std::uint8_t* reply) {
        if (!pendingRead_) return;
        for (const Corruption& c : corruptions_) {
            if (c.address == *pendingRead_ && c.profile == board_.activeProfile()) {
                reply[1] ^= static_cast<std::uint8_t>(c.mask >> 16);
                reply[2] ^= static_cast<std::uint8_t>(c.mask >> 8);
                reply[3] ^= static_cast<std::uint8_t>(c.mask);
            }
        }
        pendingRead_.reset();
    }

  private:
    std::size_t replay() {
        if (statePath_.empty()) return 0;
        std::ifstream in(statePath_);
        if (!in) return 0;
        std::size_t writes = 0;
        UsbHandle handle = 1;
        board_.Open(0, &handle);
        for (std::string line; std::getline(in, line);) {
            std::istringstream bytes(line);
            std::uint8_t packet[16] = {};
            unsigned v = 0;
            for (std::size_t i = 0; i < 16 && (bytes >> std::hex >> v); ++i)
                packet[i] = static_cast<std::uint8_t>(v);
            std::uint32_t written = 0;
            board_.Write(handle, packet, 16, &written, nullptr);
            ++writes;
        }
        board_.Close(handle);
        return writes;
    }

    bool apply(const std::string& s, std::size_t replayedWrites) {
        const auto eq = s.find('=');
        const std::string name = s.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : s.substr(eq + 1);
        if (name == "state" || name == "log") return true;
        if (name == "absent") {
            board_.setPresent(false);
        } else if (name == "open-fail") {
            board_.setOpenStatus(SimulatedBoard::kFailStatus);
        } else if (name == "fail-write" && !value.empty()) {
            board_.failWrite(replayedWrites + std::stoul(value), SimulatedBoard::kFailStatus, 0);
        } else if (name == "fail-read" && !value.empty()) {
            board_.failRead(std::stoul(value), SimulatedBoard::kFailStatus, 0);
        } else if (name == "delay" && !value.empty()) {
            delayMs_ = std::stoul(value);
        } else if (name == "vanish" && !value.empty()) {
            vanishAt_ = std::stoul(value);
        } else if (name == "corrupt") {
            Corruption c{};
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

    SimulatedBoard board_;
    std::string statePath_, logPath_;
    std::vector<Corruption> corruptions_;
    std::optional<std::uint8_t> pendingRead_;
    unsigned long delayMs_ = 0;
    std::optional<std::size_t> vanishAt_;
    std::size_t calls_ = 0;
    bool broken_ = false;
};

FaultBoard& fault() {
    static FaultBoard instance;
    return instance;
}

UsbHandle handleOf(void* h) {
    return reinterpret_cast<UsbHandle>(h);
}

}  // namespace

extern "C" {

std::int32_t SI_GetNumDevices(std::uint32_t* numDevices) {
    fault().beginCall();
    fault().log("GetNumDevices");
    if (fault().broken()) return kBadSetting;
    return fault().board().GetNumDevices(numDevices);
}

std::int32_t SI_GetProductString(std::uint32_t deviceIndex, void* buffer, std::uint32_t flags) {
    fault().beginCall();
    fault().log("GetProductString");
    if (fault().broken()) return kBadSetting;
    return fault().board().GetProductString(deviceIndex, static_cast<char*>(buffer), flags);
}

std::int32_t SI_SetTimeouts(std::uint32_t readTimeout, std::uint32_t writeTimeout) {
    fault().beginCall();
    fault().log("SetTimeouts");
    if (fault().broken()) return kBadSetting;
    return fault().board().SetTimeouts(readTimeout, writeTimeout);
}

std::int32_t SI_Open(std::uint32_t device, void** handle) {
    fault().beginCall();
    fault().log("Open");
    if (fault().broken()) return kBadSetting;
    UsbHandle h = handle ? handleOf(*handle) : 0;
    const UsbCallStatus status = fault().board().Open(device, handle ? &h : nullptr);
    if (handle) *handle = reinterpret_cast<void*>(h);
    return status;
}

std::int32_t SI_Write(void* handle, void* buffer, std::uint32_t count, std::uint32_t* written, void* ov) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    fault().beginCall();
    fault().log("Write " + (bytes && count == 16 ? hexBytes(bytes, 16) : std::string("?")));
    if (fault().broken()) return kBadSetting;
    fault().delay();
    const UsbCallStatus status = fault().board().Write(handleOf(handle), bytes, count, written, ov);
    if (status == 0 && written && *written == 16) fault().wrote(bytes);
    return status;
}

std::int32_t SI_Read(void* handle, void* buffer, std::uint32_t count, std::uint32_t* read, void* ov) {
    fault().beginCall();
    fault().log("Read");
    if (fault().broken()) return kBadSetting;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    const UsbCallStatus status = fault().board().Read(handleOf(handle), bytes, count, read, ov);
    if (status == 0 && read && *read == 16) fault().replied(bytes);
    return status;
}

std::int32_t SI_Close(void* handle) {
    fault().beginCall();
    fault().log("Close");
    if (fault().broken()) return kBadSetting;
    return fault().board().Close(handleOf(handle));
}

}  // extern "C"
