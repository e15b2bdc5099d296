#pragma once
// The board link: finds the board (device 0, or the one of the serial number chosen), brackets each
// handler's work with an open and a close of it, sends 16-byte packets through the one shared PacketBuffer
// and reads register words back.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/link_messages.h"
#include "link/usb_library.h"
#include "link/user_notice.h"

namespace boardlink {

inline constexpr std::uint8_t CmdWriteWord = 0x0F;
inline constexpr std::uint8_t CmdReadWord = 0x8F;
inline constexpr std::uint32_t kPacketSize = 16;
inline constexpr std::uint32_t kTimeoutMs = 10000;
/// Exit code of the program after a failed open, write or read.
inline constexpr int kFatalUsbExitCode = 3;

/// Two upper-case hex characters of a byte, leading zero kept.
std::string ByteToHex(std::uint8_t b);

/// What became of one packet.
enum class Sent {
    Yes,          ///< all 16 bytes reached the board
    BoardAbsent,  ///< not sent: no connection was opened, or the presence check before it failed
    Failed,       ///< the transfer failed; the program has been ended
};

/// What the search for the board before an open found.
enum class Found {
    Yes,      ///< the board to open: foundIndex() and foundSerial() say which
    Absent,   ///< no board, or none of the serial number chosen (message shown), or the program had ended
    Refused,  ///< several boards answer the serial number chosen: none is taken (message shown)
};

class BoardLink {
  public:
    /// `serial`: the serial number of the board to talk to; empty for device 0, whatever its serial.
    BoardLink(UsbLibrary& usb, MessageSink& messages, ProgramEnd& programEnd, std::string serial = {});

    // The three module-level variables of the link.
    UsbHandle DeviceHandle = 0;
    std::int16_t UsbStatus = 0;
    std::array<std::uint8_t, kPacketSize> PacketBuffer{};

    /// Presence check: true when the library enumerates without error (also with 0 devices). Every
    /// device's serial number is asked for (option 0) and kept for the choice of the board.
    bool DeviceFound();
    /// The first half of an open: the presence check, then the board to open: device 0 when no serial
    /// number was chosen, else the one board that answers it. Nothing is opened yet.
    Found FindBoard();
    /// The second half: the time-outs, then SI_Open of the board FindBoard() found. False when the open
    /// failed (the program ended) or the program had already ended.
    bool OpenFoundBoard();
    /// FindBoard() and OpenFoundBoard(). False when the board is absent ("Устройство не найдено." shown, or
    /// with a serial number chosen a message naming it and those attached), several boards answer the
    /// serial number, the open failed (the program ended) or the program had already ended.
    bool OpenBoardConnection();
    /// SI_Close on DeviceHandle (status ignored; DeviceHandle keeps its value); the connection counts as
    /// closed.
    void CloseBoardConnection();
    /// Writes the 16 bytes through DeviceHandle; ends the program on a failed or short write.
    /// Does nothing while no connection is open, so the placeholder handle is never written to.
    Sent UsbWritePacket();
    /// With an opened connection: presence check, then UsbWritePacket if present (absent: not sent, and the
    /// caller decides what that means for the rest of its work). Without one (the board was absent at the
    /// open) nothing is sent and the library is not called.
    Sent WritePacketIfPresent();
    /// Whether each packet gets a presence check of its own. A batch of many packets over one connection
    /// turns it off: a board that vanishes then shows up as a failed transfer.
    enum class Presence { CheckEachPacket, CheckedAtOpen };
    /// Sets the leading bytes of PacketBuffer (the rest keep their contents), then sends the buffer.
    Sent sendPacket(std::span<const std::uint8_t> leadingBytes,
                    Presence presence = Presence::CheckEachPacket);
    /// Reads register n back through a connection of its own; on success the texts hold reply bytes 1..3.
    /// False when nothing was read (board absent: message shown once, texts unchanged; or the program ended).
    bool ReadRegisterWord(std::uint8_t n, std::string& byte1, std::string& byte2, std::string& byte3);
    /// Reads register n back through the connection that is open now (a batch's), without a bracket of its
    /// own; bytes 1..3 of the reply, or nullopt when nothing was read (no connection, or the program ended).
    std::optional<std::array<std::uint8_t, 3>> readWordOnOpenConnection(std::uint8_t n);
    /// Unload step of the window: SI_Close on whatever DeviceHandle holds, status ignored. Ending the
    /// program after it is the window's business (a normal exit, not a fatal one).
    void Unload();

    /// The serial number chosen ("" for device 0).
    const std::string& chosenSerial() const { return chosen_; }
    /// Another board from the next open on ("" for device 0); not while a connection is open.
    void setChosenSerial(std::string serial) { chosen_ = std::move(serial); }
    /// The board the last FindBoard() found: its device number and serial number.
    std::uint32_t foundIndex() const { return foundIndex_; }
    const std::string& foundSerial() const { return foundSerial_; }
    /// The serial numbers the last presence check saw, in the library's order ("" where it did not answer).
    const std::vector<std::string>& serialsSeen() const { return serials_; }

    /// True from a successful open to the next close.
    bool connectionOpen() const { return connectionOpen_; }
    /// True once a fatal error has ended the program; from then on the link makes no library call.
    bool ended() const { return ended_; }
    /// The last message the link showed ("" before the first).
    const std::string& lastMessage() const { return lastMessage_; }
    /// The library the link calls.
    UsbLibrary& usb() { return usb_; }
    /// How a fatal failure is worded from now on (null: as the link words it). The window's says that
    /// it closes; the wording must outlive the link or be taken back first.
    void setFatalWording(const FatalWording* wording) { wording_ = wording; }
    /// Where the link's messages and the end of the program go from now on, instead of the two it was
    /// made with (null: back to those). A window sends them through its own hands, so that a request
    /// run off its UI thread shows nothing while it holds the board; both must outlive the link or be
    /// taken back first.
    void setNotices(MessageSink* messages, ProgramEnd* programEnd) {
        noticeMessages_ = messages;
        noticeEnd_ = programEnd;
    }
    /// The program end the link was made with.
    ProgramEnd& programEnd() { return programEnd_; }

  private:
    void recordStatus(UsbCallStatus s);
    void fatal(const FatalMessage& message);
    void show(const std::string& message);
    /// The request/reply pair of a read-back through DeviceHandle; false after a fatal failure.
    bool transferReadBack(std::uint8_t n);
    /// With a serial number chosen: the board at the opened device number still answers it.
    bool sameBoardStillThere() const;

    UsbLibrary& usb_;
    MessageSink& messages_;
    ProgramEnd& programEnd_;
    const FatalWording* wording_ = nullptr;
    MessageSink* noticeMessages_ = nullptr;
    ProgramEnd* noticeEnd_ = nullptr;
    bool connectionOpen_ = false;
    bool ended_ = false;
    std::string lastMessage_;
    std::string chosen_;
    std::vector<std::string> serials_;
    std::uint32_t foundIndex_ = 0;
    std::string foundSerial_;
};

}  // namespace boardlink
