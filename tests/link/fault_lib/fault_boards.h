#pragma once
// The boards behind the stand-in USB library (fault_usb.cpp): one simulated board, or several with given
// serial numbers, each with its own registers and state file, with the faults a test asks for. It is a
// UsbLibrary of its own, so a test of the link can drive it in-process as the programs drive the .so.
//
// Settings, comma-separated (none: one present, healthy board):
//   absent          no board is plugged in (enumeration fails, so does every open and transfer)
//   open-fail       the boards are there but SI_Open fails
//   fail-write=N    write number N (from 0, counting every SI_Write of the process, read-back requests
//                   included) fails with nothing written
//   fail-read=N     read number N (from 0) fails with nothing read
//   vanish=N        every board is unplugged just before library call number N (from 0, every call counts)
//   corrupt=P:R:M   every read-back of register R (hex, e.g. 8 or 0A) while profile P (decimal) is active
//                   comes back with its three word bytes XORed with M (six hex digits)
//   state=PATH      the boards keep their registers between processes: the packets in the board's file
//                   (PATH itself for one board, PATH.SERIAL for each of several) are replayed at the
//                   first call, and each packet the board takes is appended to it
//   delay=MS        every SI_Write takes MS milliseconds, as a slow board would: two processes on one
//                   board then overlap for long enough to see whether they take turns
//   log=PATH        every library call is appended to PATH as one line: its name, and for SI_Write the
//                   16 bytes ("Write 0F 70 00 00 ..."); a test reads it to see what reached the library
//   boards=A:B:C    several boards, device numbers 0, 1, 2 … in this order, with these serial numbers
//                   (one board without it: the simulated board's own serial number). The log then names
//                   the board of every open, write, read and close ("Write @B 0F 70 …") and the device
//                   number and option of every string query ("GetProductString 1 0")
//   reorder=N:C:A   just before call number N the boards are numbered anew in this order, as after a
//                   re-plug; a board left out is unplugged
//   no-serial=I     the serial number query (option 0) of device number I fails
// An unknown setting makes every call fail loudly (broken(): status 0xEE and a line on stderr), so a typo
// in a test cannot pass for a healthy board.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/simulated_board.h"
#include "link/usb_library.h"

namespace faultusb {

class FaultBoards final : public boardlink::UsbLibrary {
  public:
    static constexpr boardlink::UsbCallStatus kBadSetting = 0xEE;

    /// `keepLines`: also keep the log's lines in memory (lines()), for a test in the same process.
    explicit FaultBoards(const std::string& settings, bool keepLines = false);
    ~FaultBoards() override;

    boardlink::UsbCallStatus GetNumDevices(std::uint32_t* numDevices) override;
    boardlink::UsbCallStatus GetProductString(std::uint32_t deviceIndex, char* buffer,
                                              std::uint32_t options) override;
    boardlink::UsbCallStatus SetTimeouts(std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) override;
    boardlink::UsbCallStatus Open(std::uint32_t deviceNumber, boardlink::UsbHandle* handle) override;
    boardlink::UsbCallStatus Write(boardlink::UsbHandle handle, const std::uint8_t* buffer,
                                   std::uint32_t count, std::uint32_t* written, void* overlapped) override;
    boardlink::UsbCallStatus Read(boardlink::UsbHandle handle, std::uint8_t* buffer, std::uint32_t count,
                                  std::uint32_t* read, void* overlapped) override;
    boardlink::UsbCallStatus Close(boardlink::UsbHandle handle) override;

    bool broken() const { return broken_; }
    /// The board of serial number `serial` (the first of that number), or null.
    boardlink::SimulatedBoard* board(const std::string& serial);
    /// The log's lines so far, when kept.
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    struct Slot;
    struct Corruption {
        int profile;
        unsigned address;
        std::uint32_t mask;
    };
    struct Reorder {
        std::size_t atCall;
        std::vector<std::string> serials;
    };

    bool apply(const std::string& setting);
    void replay(Slot& slot);
    void beginCall();
    void log(const std::string& line);
    /// The board behind a handle this library handed out, and its own handle; null for any other.
    Slot* slotOf(boardlink::UsbHandle handle, boardlink::UsbHandle& inner);
    std::string at(const Slot& slot) const;
    void setPresent(bool present);

    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<Slot*> order_;  ///< the device numbers, as the library numbers them now
    bool several_ = false;
    std::string statePath_, logPath_;
    bool keepLines_ = false;
    std::vector<std::string> lines_;
    std::vector<Corruption> corruptions_;
    std::vector<Reorder> reorders_;
    std::optional<std::size_t> failWrite_, failRead_, vanishAt_, noSerial_;
    unsigned long delayMs_ = 0;
    std::size_t calls_ = 0, writes_ = 0, reads_ = 0;
    bool present_ = true;
    bool broken_ = false;
};

}  // namespace faultusb
