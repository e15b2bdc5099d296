#include "link/board_link.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "link/board_list.h"

namespace boardlink {

std::string ByteToHex(std::uint8_t b) {
    const int high = b / 16;
    const int low = b - 16 * high;
    auto digit = [](int d) { return static_cast<char>(d < 10 ? '0' + d : 'A' + (d - 10)); };
    return {digit(high), digit(low)};
}

BoardLink::BoardLink(UsbLibrary& usb, MessageSink& messages, ProgramEnd& programEnd, std::string serial)
    : usb_(usb), messages_(messages), programEnd_(programEnd), chosen_(std::move(serial)) {}

void BoardLink::recordStatus(UsbCallStatus s) {
    // Only the low 16 bits are kept; the link never tells one failure from another.
    UsbStatus =
        static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(s) & 0xFFFFu));
}

void BoardLink::show(const std::string& message) {
    lastMessage_ = message;
    (noticeMessages_ ? *noticeMessages_ : messages_).showMessage(message);
}

void BoardLink::fatal(const FatalMessage& message) {
    // Marked first: while the message box is up nothing may reach the library any more.
    ended_ = true;
    connectionOpen_ = false;
    show(wording_ ? wording_->text(message) : message.text());
    (noticeEnd_ ? *noticeEnd_ : programEnd_).endProgram(kFatalUsbExitCode);
}

bool BoardLink::DeviceFound() {
    if (ended_) return false;
    std::uint32_t count = 0;
    recordStatus(usb_.GetNumDevices(&count));
    if (UsbStatus != 0) return false;
    // The enumeration alone decides presence; the serial numbers choose the board among several.
    serials_.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        char product[kProductStringBufferSize + 1] = {};
        recordStatus(usb_.GetProductString(i, product, kSerialNumberOption));
        serials_.push_back(UsbStatus == 0 ? std::string(product, strnlen(product, kProductStringBufferSize))
                                          : std::string());
    }
    return true;
}

Found BoardLink::FindBoard() {
    if (ended_) return Found::Absent;
    connectionOpen_ = false;
    DeviceHandle = 1;
    if (!DeviceFound()) {
        show(kMsgDeviceNotFound);
        return Found::Absent;
    }
    if (chosen_.empty()) {
        foundIndex_ = 0;
        foundSerial_ = serials_.empty() ? std::string() : serials_.front();
        return Found::Yes;
    }
    const auto matches = std::count(serials_.begin(), serials_.end(), chosen_);
    if (matches == 0) {
        show(boardNotFoundMessage(chosen_, serials_));
        return Found::Absent;
    }
    if (matches > 1) {
        show(boardAmbiguousMessage(chosen_));
        return Found::Refused;
    }
    foundIndex_ =
        static_cast<std::uint32_t>(std::find(serials_.begin(), serials_.end(), chosen_) - serials_.begin());
    foundSerial_ = chosen_;
    return Found::Yes;
}

bool BoardLink::OpenBoardConnection() {
    return FindBoard() == Found::Yes && OpenFoundBoard();
}

bool BoardLink::sameBoardStillThere() const {
    // Boards plugged in again may come back under other device numbers: the one opened must still be
    // the one named, or the packet would reach another board.
    return chosen_.empty() || (foundIndex_ < serials_.size() && serials_[foundIndex_] == chosen_);
}

bool BoardLink::OpenFoundBoard() {
    if (ended_) return false;
    recordStatus(usb_.SetTimeouts(kTimeoutMs, kTimeoutMs));
    recordStatus(usb_.Open(foundIndex_, &DeviceHandle));
    if (UsbStatus != 0) {
        fatal(openFailure());
        return false;
    }
    connectionOpen_ = true;
    return true;
}

void BoardLink::CloseBoardConnection() {
    if (ended_) return;
    usb_.Close(DeviceHandle);
    connectionOpen_ = false;
}

Sent BoardLink::UsbWritePacket() {
    if (ended_) return Sent::Failed;
    if (!connectionOpen_) return Sent::BoardAbsent;
    std::uint32_t written = 0;
    recordStatus(usb_.Write(DeviceHandle, PacketBuffer.data(), kPacketSize, &written, nullptr));
    if (UsbStatus != 0 || written != kPacketSize) {
        fatal(writeFailure(written));
        return Sent::Failed;
    }
    return Sent::Yes;
}

Sent BoardLink::WritePacketIfPresent() {
    // The presence check runs again before every packet: the board may be unplugged mid-sequence.
    // A board that was absent at the open gets nothing until the next open, even if it is back by now:
    // its handle would be the placeholder, and a write through it could only fail and end the program.
    if (ended_) return Sent::Failed;
    if (!connectionOpen_) return Sent::BoardAbsent;
    if (!DeviceFound() || !sameBoardStillThere()) return Sent::BoardAbsent;
    return UsbWritePacket();
}

Sent BoardLink::sendPacket(std::span<const std::uint8_t> leadingBytes, Presence presence) {
    if (ended_) return Sent::Failed;
    const std::size_t n = std::min<std::size_t>(leadingBytes.size(), PacketBuffer.size());
    std::copy_n(leadingBytes.begin(), n, PacketBuffer.begin());
    return presence == Presence::CheckEachPacket ? WritePacketIfPresent() : UsbWritePacket();
}

bool BoardLink::ReadRegisterWord(std::uint8_t n, std::string& byte1, std::string& byte2, std::string& byte3) {
    if (ended_) return false;
    if (!OpenBoardConnection()) {
        // Board absent: the request is not sent through the placeholder handle, so the program goes on.
        CloseBoardConnection();
        return false;
    }
    if (!transferReadBack(n)) return false;
    byte1 = ByteToHex(PacketBuffer[1]);
    byte2 = ByteToHex(PacketBuffer[2]);
    byte3 = ByteToHex(PacketBuffer[3]);
    CloseBoardConnection();
    return true;
}

bool BoardLink::transferReadBack(std::uint8_t n) {
    // Bytes 4 to 15 keep whatever the buffer holds; the board ignores them in a request.
    PacketBuffer[0] = CmdReadWord;
    PacketBuffer[1] = 0xE0;
    PacketBuffer[2] = 0x00;
    PacketBuffer[3] = n;
    std::uint32_t written = 0;
    recordStatus(usb_.Write(DeviceHandle, PacketBuffer.data(), kPacketSize, &written, nullptr));
    if (UsbStatus != 0 || written != kPacketSize) {
        fatal(writeFailure(written));
        return false;
    }
    std::uint32_t read = 0;
    recordStatus(usb_.Read(DeviceHandle, PacketBuffer.data(), kPacketSize, &read, nullptr));
    if (UsbStatus != 0 || read != kPacketSize) {
        fatal(readFailure(read));
        return false;
    }
    return true;
}

std::optional<std::array<std::uint8_t, 3>> BoardLink::readWordOnOpenConnection(std::uint8_t n) {
    if (ended_ || !connectionOpen_) return std::nullopt;
    if (!transferReadBack(n)) return std::nullopt;
    return std::array<std::uint8_t, 3>{PacketBuffer[1], PacketBuffer[2], PacketBuffer[3]};
}

void BoardLink::Unload() {
    if (ended_) return;
    usb_.Close(DeviceHandle);
    connectionOpen_ = false;
}

}  // namespace boardlink
