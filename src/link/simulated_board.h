#pragma once
// A board in software: 32 profiles of the twelve registers, the write-profile and
// active-profile selection, power, external control and the DIRECT pins. It stands
// in for the USB library, records every call for a test that asks, can inject the faults the
// link must survive, and can trace every packet (TX/RX lines) for people without a board.
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "link/usb_library.h"

namespace boardlink {

enum class UsbOp { GetNumDevices, GetProductString, SetTimeouts, Open, Write, Read, Close };

/// Whether a simulated board keeps a record of its library calls. A test that reads them asks for one; a
/// program on the simulated board (the window, pll-ctl, the Python module) keeps none, so a long session
/// takes no more memory than a short one.
enum class CallRecord { Off, On };

/// One library call as the simulated board saw it.
struct UsbCall {
    UsbOp op;
    UsbHandle handle = 0;                  ///< Write, Read, Close; the handle passed in for Open
    std::uint32_t number = 0;              ///< device index / number, byte count, or read time-out
    std::uint32_t number2 = 0;             ///< option (GetProductString), write time-out (SetTimeouts)
    std::array<std::uint8_t, 16> bytes{};  ///< Write: the bytes sent; Read: the reply delivered
    std::uint32_t transferred = 0;         ///< bytes written or read
    UsbCallStatus status = 0;
};

/// The board as the link sees it. Packets (16-byte writes) decode as follows: 0F 01 power off, 0F 02 power
/// on, 0F 04 the DIRECT pins (bytes 2..5), 0F 05 external control, any other 0F packet a register word
/// (bytes 1..3) for address byte1>>4 (an address without a register is ignored), 8F E0 .. n a read-back
/// request for register n, answered by the next Read. Choices where the real library leaves room:
/// - Write and Read take exactly 16 bytes; any other count fails and transfers nothing.
/// - A Read with no request pending fails like a read that timed out (nonzero status, nothing read).
/// - One connection at a time: Open fails while a handle is open, and for a device number past the count.
/// - Write, Read and Open fail while the board is absent; Close of a handle that is not open changes nothing.
/// - The registers keep their words while the chip's power is off.
class SimulatedBoard final : public UsbLibrary {
  public:
    static constexpr int kProfiles = 32;
    /// The status of every failure of the simulated board.
    static constexpr UsbCallStatus kFailStatus = 0xFF;

    explicit SimulatedBoard(CallRecord record = CallRecord::Off);

    UsbCallStatus GetNumDevices(std::uint32_t* numDevices) override;
    UsbCallStatus GetProductString(std::uint32_t deviceIndex, char* buffer, std::uint32_t options) override;
    UsbCallStatus SetTimeouts(std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) override;
    UsbCallStatus Open(std::uint32_t deviceNumber, UsbHandle* handle) override;
    UsbCallStatus Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                        std::uint32_t* written, void* overlapped) override;
    UsbCallStatus Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t* read,
                       void* overlapped) override;
    UsbCallStatus Close(UsbHandle handle) override;

    // --- board state ---
    /// The 24-bit word (address nibble included) that `profile` holds at `address`; 0 where there is none.
    std::uint32_t word(int profile, int address) const;
    /// The profile that register words go to (set by R07).
    int writeProfile() const { return writeProfile_; }
    /// The profile the chip runs and read-backs come from (set by R09).
    int activeProfile() const { return activeProfile_; }
    /// Chip power: on at start, switched by the power packets.
    bool powered() const { return powered_; }
    /// True once the external-control packet arrived.
    bool externalControl() const { return externalControl_; }
    /// Bytes 2..5 of the last DIRECT pin packet, if any.
    std::optional<std::array<std::uint8_t, 4>> directPins() const { return directPins_; }
    /// True while a handle is open.
    bool isOpen() const { return openHandle_ != 0; }
    /// The handle open now (0: none).
    UsbHandle openHandle() const { return openHandle_; }

    // --- identity ---
    /// The serial number SI_GetProductString answers (option 0), "SIM-5712-0001" at start; other options
    /// answer kSimulatedDescription.
    const std::string& serial() const { return serial_; }
    void setSerial(std::string serial) { serial_ = std::move(serial); }
    static constexpr const char* kSimulatedDescription = "PLL 5712 simulated board";

    // --- trace ---
    /// Every packet that arrives is written as "TX" and 16 hex bytes (plus a decoding), every reply as "RX";
    /// one line each, flushed. Null stops the trace.
    void setTrace(std::ostream* out) { trace_ = out; }

    // --- recording (CallRecord::On) ---
    /// Every library call so far, in order. A board made without a record throws std::logic_error, so a test
    /// that forgot to ask for one fails instead of finding nothing sent.
    const std::vector<UsbCall>& calls() const;
    /// The 16-byte packets that were written successfully, in order; throws as calls() does.
    std::vector<std::array<std::uint8_t, 16>> packets() const;
    /// Forgets the recorded calls (the board state stays); call numbers start again from 0, with or
    /// without a record.
    void clearCalls() {
        calls_.clear();
        callCount_ = 0;
    }

    // --- fault injection (each applies from the next call on) ---
    /// Plugs the board in or out: absent, GetNumDevices fails and so do Open, Write and Read.
    void setPresent(bool present) { present_ = present; }
    /// The board's presence flips to `present` just before library call number `callIndex` (0-based, counted
    /// over all calls since the board was made or its calls cleared, as calls() numbers them).
    void setPresenceAtCall(std::size_t callIndex, bool present);
    /// The number of devices GetNumDevices reports while the board is present (1 at start).
    void setDeviceCount(std::uint32_t n) { deviceCount_ = n; }
    /// The status GetNumDevices returns while the board is present (0 at start).
    void setDeviceCountStatus(UsbCallStatus s) { deviceCountStatus_ = s; }
    /// A nonzero status makes every Open fail with it.
    void setOpenStatus(UsbCallStatus s) { openStatus_ = s; }
    /// The write number `writeIndex` (0-based over all Write calls) returns `status` and `transferred` bytes;
    /// the packet then does not reach the board.
    void failWrite(std::size_t writeIndex, UsbCallStatus status, std::uint32_t transferred);
    /// The read number `readIndex` (0-based over all Read calls) returns `status` and the first `transferred`
    /// bytes of the reply.
    void failRead(std::size_t readIndex, UsbCallStatus status, std::uint32_t transferred);
    /// Bytes 4..15 of every read-back reply (B4..BF at start, easy to spot when they go out again).
    void setReplyTail(const std::array<std::uint8_t, 12>& tail) { replyTail_ = tail; }

  private:
    void beginCall();
    UsbCallStatus record(UsbCall call);
    void trace(const std::string& line, const std::string& decoding);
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
    struct TransferFault {
        std::size_t index;
        UsbCallStatus status;
        std::uint32_t transferred;
    };
    std::vector<TransferFault> writeFaults_, readFaults_;
    std::size_t writes_ = 0, reads_ = 0;
    UsbHandle openHandle_ = 0;
    UsbHandle nextHandle_ = 0x1000;
    bool recording_ = false;
    std::vector<UsbCall> calls_;
    std::size_t callCount_ = 0;  ///< calls since the board was made or clearCalls(), recorded or not
    std::ostream* trace_ = nullptr;
    std::string serial_ = "SIM-5712-0001";
};

}  // namespace boardlink
