#pragma once
// ONC RPC (RFC 5531) as far as a VXI-11 instrument needs it, without sockets: XDR numbers and opaques, the
// record marking of RPC over TCP, a call's header and the replies, and the portmapper (program 100000,
// version 2) that tells a client which port serves a program. Everything a client sends is bounded and
// checked here: a short or malformed record gets the RPC error it deserves, never a read past its end.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace scpi::rpc {

/// Reads XDR items from one record. A read past the end fails the reader and gives zeros or "".
class XdrReader {
  public:
    explicit XdrReader(std::string_view bytes) : rest_(bytes) {}
    /// The reader keeps a view of the record: a temporary would be gone before the first read.
    explicit XdrReader(std::string&&) = delete;
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    bool boolean() { return u32() != 0; }
    /// A variable-length opaque or string: its length, its bytes and the padding to four bytes. Longer
    /// than `max` fails the reader.
    std::string_view opaque(std::size_t max);
    bool failed() const { return failed_; }
    /// Everything read without failing, and nothing left over.
    bool complete() const { return !failed_ && rest_.empty(); }

  private:
    std::string_view rest_;
    bool failed_ = false;
};

/// Writes XDR items.
class XdrWriter {
  public:
    void u32(std::uint32_t v);
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void opaque(std::string_view bytes);
    std::string& bytes() { return out_; }

  private:
    std::string out_;
};

/// Records out of an RPC-over-TCP byte stream: fragments of a four-byte header (the top bit marks the
/// last one) and that many bytes. A record longer than the bound makes the stream unusable, since the
/// bytes that follow cannot be told apart from the next record's.
class RecordReader {
  public:
    explicit RecordReader(std::size_t maxRecord) : max_(maxRecord) {}
    /// Takes the next bytes and gives each complete record to `onRecord`. False once the stream has
    /// broken the bound; the caller closes it.
    bool feed(std::string_view bytes, const std::function<void(std::string_view)>& onRecord);
    /// True while part of a record has come in.
    bool partial() const { return headerHave_ != 0 || inFragment_ || !record_.empty(); }

  private:
    std::size_t max_;
    std::string record_;
    unsigned char header_[4]{};
    std::size_t headerHave_ = 0;
    std::size_t fragmentLeft_ = 0;
    bool inFragment_ = false;
    bool last_ = true;
    bool broken_ = false;
};
/// `record` as one last fragment.
std::string markRecord(std::string_view record);

/// accept_stat of an accepted reply.
enum class Accept : std::uint32_t {
    Success = 0,
    ProgramUnavailable = 1,
    ProgramMismatch = 2,
    ProcedureUnavailable = 3,
    GarbageArgs = 4,
    SystemError = 5,
};

/// A program's procedures: `proc`'s arguments from `args` (which the procedure must read whole), its
/// results into `results`. Gives Success, ProcedureUnavailable or GarbageArgs.
using Procedures = std::function<Accept(std::uint32_t proc, XdrReader& args, XdrWriter& results)>;

/// One program at one version.
struct Program {
    std::uint32_t number = 0;
    std::uint32_t version = 0;
    Procedures procedures;
};

/// Answers one call record for `program`: the reply record, or nullopt for a record that is no call
/// (a reply, or too short to hold a transaction id and a message type), which gets no reply.
/// Another RPC version is denied (RPC_MISMATCH 2..2), an oversized credential is denied (AUTH_BADCRED),
/// another program is PROG_UNAVAIL, another version PROG_MISMATCH with the one served, an unknown
/// procedure PROC_UNAVAIL and arguments that do not decode GARBAGE_ARGS. Credentials are not checked:
/// the instrument has no authentication at all (the security note of serve's help).
std::optional<std::string> answerCall(std::string_view record, const Program& program);

/// The portmapper's program.
inline constexpr std::uint32_t kPortmapperProgram = 100000;
inline constexpr std::uint32_t kPortmapperVersion = 2;
inline constexpr unsigned short kPortmapperPort = 111;
inline constexpr std::uint32_t kProtocolTcp = 6;
inline constexpr std::uint32_t kProtocolUdp = 17;
/// Portmapper procedures.
enum PortmapperProc : std::uint32_t {
    kPmapNull = 0,
    kPmapSet = 1,
    kPmapUnset = 2,
    kPmapGetPort = 3,
    kPmapDump = 4
};

/// A portmapper that knows one mapping (`program`, `version`, TCP) → `port`: GETPORT gives it (0 for
/// anything else), DUMP lists it, SET and UNSET are refused (FALSE): it maps only this server's program.
Program portmapper(std::uint32_t program, std::uint32_t version, unsigned short port);

/// The call record that asks a portmapper to SET (or UNSET) `program`, `version` over TCP at `port`.
std::string portmapperCall(std::uint32_t xid, PortmapperProc proc, std::uint32_t program,
                           std::uint32_t version, unsigned short port);
/// The boolean result of a portmapper's reply to `xid`; nullopt for a reply that is not an accepted,
/// successful one to that call.
std::optional<bool> portmapperBoolean(std::string_view reply, std::uint32_t xid);

}  // namespace scpi::rpc
