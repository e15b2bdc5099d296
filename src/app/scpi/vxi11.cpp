#include "app/scpi/vxi11.h"

#include <algorithm>

#include "app/scpi/scpi_parser.h"

namespace scpi::vxi11 {
namespace {

/// The longest device name create_link takes.
constexpr std::size_t kMaxDeviceName = 256;
/// The message-available bit of the status byte: an answer waits to be read.
constexpr std::uint8_t kMessageAvailable = 0x10;

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
    });
}

}  // namespace

Channel::Channel(Device& device, std::string name)
    : device_(device),
      name_(std::move(name)),
      program_{kCoreProgram, kCoreVersion,
               [this](std::uint32_t proc, rpc::XdrReader& args, rpc::XdrWriter& results) {
                   return procedure(proc, args, results);
               }} {}

Channel::~Channel() {
    for (std::int32_t id : std::set<std::int32_t>(mine_)) destroy(id);
}

std::optional<std::string> Channel::call(std::string_view record) {
    return rpc::answerCall(record, program_);
}

Device::Link* Channel::usable(std::int32_t id, std::int32_t& error) {
    if (!mine_.count(id)) {
        error = kInvalidLink;
        return nullptr;
    }
    // The lock cannot be waited for: the one thread that would release it is this one. A client that
    // asked to wait gets the refusal at once, as after a lock_timeout of 0.
    if (device_.lockedBy_ && *device_.lockedBy_ != id) {
        error = kLockedByAnotherLink;
        return nullptr;
    }
    error = kNoError;
    return device_.links_.at(id).get();
}

void Channel::destroy(std::int32_t id) {
    mine_.erase(id);
    device_.links_.erase(id);
    if (device_.lockedBy_ == id) device_.lockedBy_.reset();
}

void Channel::write(Device::Link& link, std::string_view data, bool end) {
    Session& session = link.session;
    // A new message while the last answer is unread: IEEE 488.2's query interrupted; the answer goes.
    if (!link.input.partial() && !link.output.empty()) {
        link.output.clear();
        session.answerDropped();
    }
    const auto onLine = [&](std::string_view line) {
        std::optional<std::string> a = session.message(line);
        if (!a) return;
        if (link.output.size() + a->size() >= device_.maxPendingOutput_) {
            session.answerDropped();
            return;
        }
        link.output += *a;
        link.output += '\n';
    };
    const auto onOverrun = [&] { session.lineDropped(); };
    link.input.feed(data, onLine, onOverrun);
    // END ends the program message whether or not it ended with LF.
    if (end && link.input.partial()) link.input.feed("\n", onLine, onOverrun);
}

rpc::Accept Channel::procedure(std::uint32_t proc, rpc::XdrReader& args, rpc::XdrWriter& results) {
    using rpc::Accept;
    switch (proc) {
        case 0:  // NULLPROC
            return Accept::Success;
        case kCreateLink: {
            args.i32();  // the client's id
            const bool lockDevice = args.boolean();
            args.u32();  // lock_timeout
            const std::string_view device = args.opaque(kMaxDeviceName);
            if (args.failed()) return Accept::GarbageArgs;
            std::int32_t error = kNoError;
            std::int32_t id = 0;
            if (!sameName(device, kDeviceName)) {
                error = kParameterError;
            } else if (device_.links_.size() >= Device::kMaxLinks) {
                error = kOutOfResources;
            } else if (lockDevice && device_.lockedBy_) {
                error = kLockedByAnotherLink;
            } else {
                id = device_.nextLink_;
                device_.nextLink_ = device_.nextLink_ == INT32_MAX ? 1 : device_.nextLink_ + 1;
                device_.links_[id] = std::make_unique<Device::Link>(device_.instrument_,
                                                                    name_ + " link " + std::to_string(id));
                mine_.insert(id);
                if (lockDevice) device_.lockedBy_ = id;
            }
            results.i32(error);
            results.i32(id);
            results.u32(0);  // no abort channel: a request is never long enough to want one
            results.u32(kMaxReceiveSize);
            return Accept::Success;
        }
        case kDeviceWrite: {
            const std::int32_t id = args.i32();
            args.u32();  // io_timeout
            args.u32();  // lock_timeout
            const std::int32_t flags = args.i32();
            const std::string_view data = args.opaque(kMaxReceiveSize);
            if (args.failed()) return Accept::GarbageArgs;
            std::int32_t error = kNoError;
            if (Device::Link* link = usable(id, error)) write(*link, data, (flags & kFlagEnd) != 0);
            results.i32(error);
            results.u32(error == kNoError ? static_cast<std::uint32_t>(data.size()) : 0);
            return Accept::Success;
        }
        case kDeviceRead: {
            const std::int32_t id = args.i32();
            const std::uint32_t requestSize = args.u32();
            args.u32();  // io_timeout
            args.u32();  // lock_timeout
            const std::int32_t flags = args.i32();
            const std::int32_t termChar = args.i32();
            if (args.failed()) return Accept::GarbageArgs;
            std::int32_t error = kNoError;
            std::int32_t reason = 0;
            std::string_view data;
            if (Device::Link* link = usable(id, error)) {
                if (link->output.empty()) {
                    // Messages are carried out as they come, so an answer that is not here now never
                    // comes: the read is a query without its query (IEEE 488.2's unterminated), not a
                    // wait for the client's whole io_timeout.
                    link->session.error(kQueryUnterminated, "нет ответа для чтения");
                    error = kIoTimeout;
                } else {
                    std::size_t n = std::min<std::size_t>(requestSize, link->output.size());
                    if (flags & kFlagTermChar) {
                        const std::size_t at = link->output.find(static_cast<char>(termChar & 0xFF));
                        if (at < n) {
                            n = at + 1;
                            reason |= kReasonTermChar;
                        }
                    }
                    if (n == link->output.size()) reason |= kReasonEnd;
                    if (n == requestSize) reason |= kReasonRequestCount;
                    results.i32(error);
                    results.i32(reason);
                    results.opaque(std::string_view(link->output).substr(0, n));
                    link->output.erase(0, n);
                    return Accept::Success;
                }
            }
            results.i32(error);
            results.i32(reason);
            results.opaque(data);
            return Accept::Success;
        }
        case kDeviceReadStb:
        case kDeviceTrigger:
        case kDeviceClear:
        case kDeviceRemote:
        case kDeviceLocal: {
            const std::int32_t id = args.i32();
            args.i32();  // flags
            args.u32();  // lock_timeout
            args.u32();  // io_timeout
            if (args.failed()) return Accept::GarbageArgs;
            std::int32_t error = kNoError;
            Device::Link* link = usable(id, error);
            if (link && proc == kDeviceClear) {
                // Device clear empties the link's input and output, not its status.
                link->input = LineInput{};
                link->output.clear();
            }
            // Nothing here waits for a trigger; and the board has no front panel to lock out or give back.
            if (link && proc == kDeviceTrigger) error = kNotSupported;
            results.i32(error);
            if (proc == kDeviceReadStb)
                results.u32(link ? link->session.statusByte() | (link->output.empty() ? 0 : kMessageAvailable)
                                 : 0);
            return Accept::Success;
        }
        case kDeviceLock: {
            const std::int32_t id = args.i32();
            args.i32();  // flags: waiting is not possible (see usable)
            args.u32();
            if (args.failed()) return Accept::GarbageArgs;
            std::int32_t error = kNoError;
            if (usable(id, error)) device_.lockedBy_ = id;
            results.i32(error);
            return Accept::Success;
        }
        case kDeviceUnlock:
        case kDestroyLink: {
            const std::int32_t id = args.i32();
            if (args.failed()) return Accept::GarbageArgs;
            std::int32_t error = kNoError;
            if (!mine_.count(id))
                error = kInvalidLink;
            else if (proc == kDestroyLink)
                destroy(id);
            else if (device_.lockedBy_ != id)
                error = kNoLockHeld;
            else
                device_.lockedBy_.reset();
            results.i32(error);
            return Accept::Success;
        }
        case kDeviceEnableSrq: {
            args.i32();
            args.boolean();
            args.opaque(40);
            if (args.failed()) return Accept::GarbageArgs;
            results.i32(kNotSupported);  // no interrupt channel
            return Accept::Success;
        }
        case kDeviceDoCmd: {
            for (int i = 0; i < 5; ++i) args.u32();
            args.boolean();
            args.i32();
            args.opaque(kMaxReceiveSize);
            if (args.failed()) return Accept::GarbageArgs;
            results.i32(kNotSupported);
            results.opaque({});
            return Accept::Success;
        }
        case kCreateInterruptChannel: {
            for (int i = 0; i < 5; ++i) args.u32();
            if (args.failed()) return Accept::GarbageArgs;
            results.i32(kNotSupported);
            return Accept::Success;
        }
        case kDestroyInterruptChannel:
            results.i32(kChannelNotEstablished);
            return Accept::Success;
        default:
            return Accept::ProcedureUnavailable;
    }
}

}  // namespace scpi::vxi11
