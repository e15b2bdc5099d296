#pragma once
// A board in software: 32 profiles of the twelve registers, the write-profile and
// active-profile selection, power, external control and the DIRECT pins. It stands
// in for the USB library, records every call, can inject the faults the link must
// survive, and can trace every packet (TX/RX lines) for people without a board.
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "link/usb_library.h"

namespace link {

enum class UsbOp { GetNumDevices, GetProductString, SetTimeouts, Open, Write, Read, Close };

/// One library call as the simulated board saw it.
struct UsbCall {
    UsbOp op;
    UsbHandle handle = 0;          ///< Write, Read, Close; the handle passed in for Open
    std::uint32_t number = 0;      ///< device index / number, byte count, or read time-out
    std::uint32_t number2 = 0;     ///< option (GetProductString), write time-out (SetTimeouts)
    std::array<std::uint8_t, 16> bytes{};  ///< Write: the bytes sent; Read: the reply delivered
    std::uint32_t transferred = 0; ///< bytes written or read
    UsbCallStatus status = 0;
};

class SimulatedBoard final : public UsbLibrary {
public:
    static constexpr int kProfiles = 32;
    static constexpr UsbCallStatus kFailStatus = 0xFF;  // a typical USBXpress "device not found"

    SimulatedBoard();

    UsbCallStatus GetNumDevices(std::uint32_t* numDevices) override;
    UsbCallStatus GetProductString(std::uint32_t deviceIndex, char* buffer, std::uint32_t options) override;
    UsbCallStatus SetTimeouts(std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) override;
    UsbCallStatus Open(std::uint32_t deviceNumber, UsbHandle* handle) override;
    UsbCallStatus Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count, std::uint32_t* written,
                        void* overlapped) override;
    UsbCallStatus Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t* read,
                       void* overlapped) override;
    UsbCallStatus Close(UsbHandle handle) override;

    // --- board state ---
    std::uint32_t word(int profile, int address) const;  ///< 24-bit word incl. address nibble
    int writeProfile() const { return writeProfile_; }
    int activeProfile() const { return activeProfile_; }
    bool powered() const { return powered_; }
    bool externalControl() const { return externalControl_; }
    /// Bytes 2..5 of the last DIRECT pin packet, if any.
    std::optional<std::array<std::uint8_t, 4>> directPins() const { return directPins_; }
    bool isOpen() const { return openHandle_ != 0; }

    // --- trace ---
    /// Every packet that arrives is written as "TX" and 16 hex bytes (plus a decoding), every reply as "RX".
    void setTrace(std::ostream* out) { trace_ = out; }

    // --- recording ---
    const std::vector<UsbCall>& calls() const { return calls_; }
    /// The 16-byte packets that were written successfully, in order.
    std::vector<std::array<std::uint8_t, 16>> packets() const;
    void clearCalls() { calls_.clear(); }

    // --- fault injection (each applies from the next call on) ---
    void setPresent(bool present) { present_ = present; }
    /// The board's presence flips to `present` just before library call number `callIndex` (0-based, counted
    /// over all calls, as calls() numbers them).
    void setPresenceAtCall(std::size_t callIndex, bool present);
    void setDeviceCount(std::uint32_t n) { deviceCount_ = n; }
    void setDeviceCountStatus(UsbCallStatus s) { deviceCountStatus_ = s; }
    void setOpenStatus(UsbCallStatus s) { openStatus_ = s; }
    /// The write number `writeIndex` (0-based over all Write calls) returns `status` and `transferred` bytes.
    void failWrite(std::size_t writeIndex, UsbCallStatus status, std::uint32_t transferred);
    void failRead(std::size_t readIndex, UsbCallStatus status, std::uint32_t transferred);
    /// Bytes 4..15 of every read-back reply (the board's own; they stay in PacketBuffer).
    void setReplyTail(const std::array<std::uint8_t, 12>& tail) { replyTail_ = tail; }

private:
    /* implementer's choice */
    UsbCallStatus record(UsbCall call);
    void applyPacket(const std::uint8_t* p);
    std::string decode(const std::uint8_t* p) const;

    std::array<std::array<std::uint32_t, 16>, kProfiles> profiles_{};
    int writeProfile_ = 0, activeProfile_ = 0;
    bool powered_ = true, externalControl_ = false;
    std::optional<std::array<std::uint8_t, 4>> directPins_;
    std::optional<std::uint8_t> pendingRead_;
    std::array<std::uint8_t, 12> replyTail_{};

    bool present_ = true;
    std::vector<std::pair<std::size_t, bool>> presenceChanges_;
    std::uint32_t deviceCount_ = 1;
    UsbCallStatus deviceCountStatus_ = 0, openStatus_ = 0;
    struct TransferFault { std::size_t index; UsbCallStatus status; std::uint32_t transferred; };
    std::vector<TransferFault> writeFaults_, readFaults_;
    std::size_t writes_ = 0, reads_ = 0;
    UsbHandle openHandle_ = 0;
    UsbHandle nextHandle_ = 0x1000;
    std::vector<UsbCall> calls_;
    std::ostream* trace_ = nullptr;
};

}  // namespace link
