#pragma once
// The instrument over VXI-11 (VISA's TCPIP::host::INSTR), without sockets: the core channel's procedures
// on ONC RPC. A link is what a VISA session opens; each link is a connection of the instrument of its own
// (a Session: header path, error queue, status registers), its messages end with the END flag of a
// device_write and its answers come back by device_read with END on their last byte, so a client reads
// them with no termination character set. The board is reached the same way as over the raw socket:
// Session::message, one request at a time.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/scpi/onc_rpc.h"
#include "app/scpi/scpi_session.h"

namespace scpi::vxi11 {

inline constexpr std::uint32_t kCoreProgram = 0x0607AF;
inline constexpr std::uint32_t kCoreVersion = 1;
/// The device name a TCPIP::host::INSTR resource opens.
inline constexpr std::string_view kDeviceName = "inst0";
/// The most a device_write carries, as create_link tells the client: one program message's bound.
inline constexpr std::uint32_t kMaxReceiveSize = LineInput::kMaxLine;
/// The longest call record the core channel takes: a device_write's data and its headers.
inline constexpr std::size_t kMaxRecord = kMaxReceiveSize + 4096;

enum Procedure : std::uint32_t {
    kCreateLink = 10,
    kDeviceWrite = 11,
    kDeviceRead = 12,
    kDeviceReadStb = 13,
    kDeviceTrigger = 14,
    kDeviceClear = 15,
    kDeviceRemote = 16,
    kDeviceLocal = 17,
    kDeviceLock = 18,
    kDeviceUnlock = 19,
    kDeviceEnableSrq = 20,
    kDeviceDoCmd = 22,
    kDestroyLink = 23,
    kCreateInterruptChannel = 25,
    kDestroyInterruptChannel = 26,
};

/// Device_ErrorCode.
enum Error : std::int32_t {
    kNoError = 0,
    kInvalidLink = 4,
    kParameterError = 5,
    kChannelNotEstablished = 6,
    kNotSupported = 8,
    kOutOfResources = 9,
    kLockedByAnotherLink = 11,
    kNoLockHeld = 12,
    kIoTimeout = 15,
};

/// Device_Flags and the reasons a device_read ends.
enum : std::int32_t { kFlagWaitLock = 1, kFlagEnd = 8, kFlagTermChar = 128 };
enum : std::int32_t { kReasonRequestCount = 1, kReasonTermChar = 2, kReasonEnd = 4 };

/// The instrument's VXI-11 device: its links, from every core connection, and the lock one of them may
/// hold.
class Device {
  public:
    /// At most this many links at once; one more is refused (out_of_resources).
    static constexpr std::size_t kMaxLinks = 16;

    Device(Instrument& instrument, std::size_t maxPendingOutput)
        : instrument_(instrument), maxPendingOutput_(maxPendingOutput) {}

    /// The links open now.
    std::size_t links() const { return links_.size(); }

  private:
    friend class Channel;
    struct Link {
        Link(Instrument& instrument, std::string name) : session(instrument, std::move(name)) {}
        Session session;
        LineInput input;
        std::string output;  ///< the answer not yet read
    };
    Instrument& instrument_;
    std::size_t maxPendingOutput_;
    std::map<std::int32_t, std::unique_ptr<Link>> links_;
    std::int32_t nextLink_ = 1;
    std::optional<std::int32_t> lockedBy_;
};

/// One core channel connection: the links it created, destroyed with it.
class Channel {
  public:
    Channel(Device& device, std::string name);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    /// Answers one call record (rpc::answerCall over the core program).
    std::optional<std::string> call(std::string_view record);

  private:
    rpc::Accept procedure(std::uint32_t proc, rpc::XdrReader& args, rpc::XdrWriter& results);
    /// The link `id` if this channel created it and it may act now (no other link holds the lock), else the
    /// error for it.
    Device::Link* usable(std::int32_t id, std::int32_t& error);
    void destroy(std::int32_t id);
    void write(Device::Link& link, std::string_view data, bool end);

    Device& device_;
    std::string name_;
    rpc::Program program_;
    std::set<std::int32_t> mine_;
};

}  // namespace scpi::vxi11
