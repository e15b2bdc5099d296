#include "link/simulated_board.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "chip/register_words.h"

namespace boardlink {

namespace {

constexpr std::uint32_t kPacket = 16;
constexpr std::uint8_t kCmdWrite = 0x0F;
constexpr std::uint8_t kCmdRead = 0x8F;
constexpr std::uint8_t kReadRequest = 0xE0;
constexpr std::uint8_t kPowerOff = 0x01;
constexpr std::uint8_t kPowerOn = 0x02;
constexpr std::uint8_t kDirectPins = 0x04;
constexpr std::uint8_t kExternalControl = 0x05;

bool hasRegister(unsigned address) {
    return std::any_of(chip::kRegisters.begin(), chip::kRegisters.end(),
                       [address](const chip::RegisterInfo& r) { return r.address == address; });
}

/// Bits 18..14 of an R07 or R09 word: the profile it selects.
int profileOf(std::uint32_t word) {
    return static_cast<int>((word >> 14) & 0x1F);
}

std::uint32_t wordOf(const std::uint8_t* p) {
    return chip::wordFromBytes(p[1], p[2], p[3]);
}

std::string hex2(unsigned v) {
    char s[8];
    std::snprintf(s, sizeof s, "%02X", v & 0xFFu);
    return s;
}

std::string hex6(std::uint32_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "%06X", static_cast<unsigned>(v & 0xFFFFFFu));
    return s;
}

std::string registerName(unsigned address) {
    return "R" + hex2(address);
}

std::string bytesText(const std::uint8_t* p) {
    std::string s;
    for (std::uint32_t i = 0; i < kPacket; ++i) s += " " + hex2(p[i]);
    return s;
}

}  // namespace

SimulatedBoard::SimulatedBoard(CallRecord record) : recording_(record == CallRecord::On) {
    for (auto& profile : profiles_)
        for (const auto& r : chip::kRegisters) profile[r.address] = r.initialWord;
    for (std::size_t i = 0; i < replyTail_.size(); ++i) replyTail_[i] = static_cast<std::uint8_t>(0xB4 + i);
}

std::uint32_t SimulatedBoard::word(int profile, int address) const {
    if (profile < 0 || profile >= kProfiles || address < 0 || address > 0xF) return 0;
    return profiles_[static_cast<std::size_t>(profile)][static_cast<std::size_t>(address)];
}

const std::vector<UsbCall>& SimulatedBoard::calls() const {
    if (!recording_)
        throw std::logic_error(
            "this simulated board keeps no record of its calls: make it with CallRecord::On");
    return calls_;
}

std::vector<std::array<std::uint8_t, 16>> SimulatedBoard::packets() const {
    std::vector<std::array<std::uint8_t, 16>> out;
    for (const UsbCall& c : calls())
        if (c.op == UsbOp::Write && c.status == 0 && c.transferred == kPacket) out.push_back(c.bytes);
    return out;
}

void SimulatedBoard::setPresenceAtCall(std::size_t callIndex, bool present) {
    presenceChanges_.emplace_back(callIndex, present);
}

void SimulatedBoard::failWrite(std::size_t writeIndex, UsbCallStatus status, std::uint32_t transferred) {
    writeFaults_.push_back({writeIndex, status, std::min(transferred, kPacket)});
}

void SimulatedBoard::failRead(std::size_t readIndex, UsbCallStatus status, std::uint32_t transferred) {
    readFaults_.push_back({readIndex, status, std::min(transferred, kPacket)});
}

void SimulatedBoard::beginCall() {
    for (const auto& [index, present] : presenceChanges_)
        if (index == callCount_) present_ = present;
}

UsbCallStatus SimulatedBoard::record(UsbCall call) {
    ++callCount_;
    if (recording_) calls_.push_back(call);
    return call.status;
}

UsbCallStatus SimulatedBoard::GetNumDevices(std::uint32_t* numDevices) {
    beginCall();
    UsbCall call{UsbOp::GetNumDevices};
    if (!numDevices) {
        call.status = kFailStatus;
    } else if (!present_) {
        *numDevices = 0;
        call.status = kFailStatus;
    } else {
        *numDevices = deviceCount_;
        call.number = deviceCount_;
        call.status = deviceCountStatus_;
    }
    return record(call);
}

UsbCallStatus SimulatedBoard::GetProductString(std::uint32_t deviceIndex, char* buffer,
                                               std::uint32_t options) {
    beginCall();
    UsbCall call{UsbOp::GetProductString};
    call.number = deviceIndex;
    call.number2 = options;
    if (!buffer || !present_ || deviceIndex >= deviceCount_) {
        call.status = kFailStatus;
    } else {
        const std::string text = options == 0 ? serial_ : std::string(kSimulatedDescription);
        const std::size_t n = std::min<std::size_t>(text.size(), kProductStringBufferSize - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return record(call);
}

UsbCallStatus SimulatedBoard::SetTimeouts(std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) {
    beginCall();
    UsbCall call{UsbOp::SetTimeouts};
    call.number = readTimeoutMs;
    call.number2 = writeTimeoutMs;
    return record(call);
}

UsbCallStatus SimulatedBoard::Open(std::uint32_t deviceNumber, UsbHandle* handle) {
    beginCall();
    UsbCall call{UsbOp::Open};
    call.number = deviceNumber;
    if (handle) call.handle = *handle;
    // One connection at a time, as the real board: a second open without a close fails.
    if (!handle || !present_ || deviceNumber >= deviceCount_ || openHandle_ != 0 || openStatus_ != 0) {
        call.status = openStatus_ != 0 ? openStatus_ : kFailStatus;
        return record(call);
    }
    openHandle_ = nextHandle_++;
    *handle = openHandle_;
    return record(call);
}

UsbCallStatus SimulatedBoard::Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                                    std::uint32_t* written, void* /*overlapped*/) {
    beginCall();
    const std::size_t index = writes_++;
    UsbCall call{UsbOp::Write};
    call.handle = handle;
    call.number = count;
    if (buffer) std::copy_n(buffer, std::min(count, kPacket), call.bytes.begin());
    if (written) *written = 0;
    // The board takes whole 16-byte packets only, and only through the open handle.
    if (!buffer || !written || count != kPacket || !present_ || handle == 0 || handle != openHandle_) {
        call.status = kFailStatus;
        return record(call);
    }
    call.transferred = kPacket;
    for (const TransferFault& f : writeFaults_)
        if (f.index == index) {
            call.status = f.status;
            call.transferred = f.transferred;
        }
    *written = call.transferred;
    // A packet reaches the board only when the whole of it went out without error.
    if (call.status == 0 && call.transferred == kPacket) {
        // The texts are built only for a trace: they cost more than the rest of the write.
        if (trace_) trace("TX" + bytesText(buffer), decode(buffer));
        applyPacket(buffer);
    }
    return record(call);
}

UsbCallStatus SimulatedBoard::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count,
                                   std::uint32_t* read, void* /*overlapped*/) {
    beginCall();
    const std::size_t index = reads_++;
    UsbCall call{UsbOp::Read};
    call.handle = handle;
    call.number = count;
    if (read) *read = 0;
    // With no request pending the board sends nothing, so the read runs into its time-out.
    if (!buffer || !read || count != kPacket || !present_ || handle == 0 || handle != openHandle_ ||
        !pendingRead_) {
        call.status = kFailStatus;
        return record(call);
    }
    const std::uint8_t n = *pendingRead_;
    pendingRead_.reset();
    const std::uint32_t value = n <= 0xF && hasRegister(n) ? profiles_[activeProfile_][n] : 0;
    std::array<std::uint8_t, 16> reply{};
    reply[0] = kCmdRead;
    reply[1] = static_cast<std::uint8_t>(value >> 16);
    reply[2] = static_cast<std::uint8_t>(value >> 8);
    reply[3] = static_cast<std::uint8_t>(value);
    std::copy(replyTail_.begin(), replyTail_.end(), reply.begin() + 4);

    call.transferred = kPacket;
    for (const TransferFault& f : readFaults_)
        if (f.index == index) {
            call.status = f.status;
            call.transferred = f.transferred;
        }
    std::copy_n(reply.begin(), call.transferred, buffer);
    std::copy_n(reply.begin(), call.transferred, call.bytes.begin());
    *read = call.transferred;
    // The trace shows the reply as the board sent it, also when an injected fault cuts it short.
    if (trace_) trace("RX" + bytesText(reply.data()), registerName(n) + " = " + hex6(value));
    return record(call);
}

UsbCallStatus SimulatedBoard::Close(UsbHandle handle) {
    beginCall();
    UsbCall call{UsbOp::Close};
    call.handle = handle;
    // A handle that is not open (0, the placeholder 1, one closed before) leaves everything as it is.
    if (handle != 0 && handle == openHandle_) {
        openHandle_ = 0;
    } else {
        call.status = kFailStatus;
    }
    return record(call);
}

void SimulatedBoard::applyPacket(const std::uint8_t* p) {
    if (p[0] == kCmdRead) {
        if (p[1] == kReadRequest) pendingRead_ = p[3];
        return;
    }
    if (p[0] != kCmdWrite) return;
    switch (p[1]) {
        case kPowerOff:
            powered_ = false;
            return;
        case kPowerOn:
            powered_ = true;
            return;
        case kDirectPins:
            directPins_ = std::array<std::uint8_t, 4>{p[2], p[3], p[4], p[5]};
            return;
        case kExternalControl:
            externalControl_ = true;
            return;
        default:
            break;
    }
    const std::uint32_t w = wordOf(p);
    const unsigned address = p[1] >> 4;
    if (!hasRegister(address)) return;  // the chip has nothing there
    if (address == 7) writeProfile_ = profileOf(w);
    if (address == 9) activeProfile_ = profileOf(w);
    // The R07 word lands in the profile it selects; every other word in the current write profile.
    profiles_[writeProfile_][address] = w;
}

std::string SimulatedBoard::decode(const std::uint8_t* p) const {
    if (p[0] == kCmdRead) return p[1] == kReadRequest ? "read " + registerName(p[3]) : "unknown request";
    if (p[0] != kCmdWrite) return "unknown command";
    switch (p[1]) {
        case kPowerOff:
            return "power off";
        case kPowerOn:
            return "power on";
        case kDirectPins:
            return "DIRECT pins " + hex2(p[2]) + " " + hex2(p[3]) + " " + hex2(p[4]) + " " + hex2(p[5]);
        case kExternalControl:
            return "external control";
        default:
            break;
    }
    const std::uint32_t w = wordOf(p);
    const unsigned address = p[1] >> 4;
    std::string text = registerName(address) + " <- " + hex6(w);
    if (!hasRegister(address)) return text + " (no such register)";
    if (address == 7) text += " (write profile " + std::to_string(profileOf(w)) + ")";
    if (address == 9) text += " (active profile " + std::to_string(profileOf(w)) + ")";
    return text;
}

void SimulatedBoard::trace(const std::string& line, const std::string& decoding) {
    if (!trace_) return;
    // One piece per line: on an unbuffered stream (stderr) each piece is a write of its own, and a
    // message another thread writes meanwhile would otherwise land inside the line.
    std::string text = line;
    if (!decoding.empty()) text += "  " + decoding;
    text += '\n';
    // Flushed line by line, so a trace on a terminal keeps up with the clicks.
    *trace_ << text << std::flush;
}

}  // namespace boardlink
