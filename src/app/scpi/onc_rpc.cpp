/*
 * Implements the RPC side of the server without sockets. A RecordReader cuts the incoming TCP
 * stream into records. answerCall decodes each call's header with an XdrReader and, when program
 * and version match, hands the same reader, now at the arguments, to the program's Procedures with
 * a separate XdrWriter for results. The reply is built in its own XdrWriter and framed for sending
 * by markRecord. portmapper() serves GETPORT and DUMP for one mapping, while portmapperCall and
 * portmapperBoolean build a SET or UNSET call and read its boolean reply.
 */
#include "app/scpi/onc_rpc.h"

#include <algorithm>

namespace scpi::rpc {
namespace {

// Message type, reply status, reject status and auth-error values of the RPC message header; only
// RPC version 2 is spoken.
constexpr std::uint32_t kRpcVersion = 2;
constexpr std::uint32_t kCall = 0;
constexpr std::uint32_t kReply = 1;
constexpr std::uint32_t kAccepted = 0;
constexpr std::uint32_t kDenied = 1;
constexpr std::uint32_t kRpcMismatch = 0;
constexpr std::uint32_t kAuthError = 1;
constexpr std::uint32_t kAuthBadCredentials = 1;
/// The longest credential or verifier body (RFC 5531).
constexpr std::size_t kMaxAuth = 400;

// Assembles four bytes most significant first; callers make sure four bytes are there.
std::uint32_t bigEndian(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Flavour AUTH_NONE, then a zero-length body: the verifier of every accepted reply built here.
void nullVerifier(XdrWriter& w) {
    w.u32(0);  // AUTH_NONE
    w.u32(0);
}

}  // namespace

// A failure is sticky: after the first short read every call returns 0 and consumes nothing, so a
// caller may read a whole header and test failed() once.
std::uint32_t XdrReader::u32() {
    if (failed_ || rest_.size() < 4) {
        failed_ = true;
        return 0;
    }
    const std::uint32_t v = bigEndian(reinterpret_cast<const unsigned char*>(rest_.data()));
    rest_.remove_prefix(4);
    return v;
}

// The length is rounded up to a multiple of four for the padding: a length of 5 takes 8 bytes from
// the record but gives back a view of only the 5. The check covers a failed length read, a length
// above max and padding that runs past the record; the view points into the reader's record.
std::string_view XdrReader::opaque(std::size_t max) {
    const std::uint32_t length = u32();
    const std::size_t padded = (std::size_t{length} + 3) & ~std::size_t{3};
    if (failed_ || length > max || padded > rest_.size()) {
        failed_ = true;
        return {};
    }
    const std::string_view bytes = rest_.substr(0, length);
    rest_.remove_prefix(padded);
    return bytes;
}

// Big-endian, as XDR requires: 0x01020304 is written as the bytes 01 02 03 04.
void XdrWriter::u32(std::uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
    out_.append(b, 4);
}

void XdrWriter::opaque(std::string_view bytes) {
    u32(static_cast<std::uint32_t>(bytes.size()));
    out_.append(bytes);
    // Zero bytes up to the next multiple of four: 5 bytes get 3, and 8 bytes get (4 - 0) % 4 = 0.
    out_.append((4 - bytes.size() % 4) % 4, '\0');
}

// A state machine that survives any split of the stream. Header bytes are gathered in header_
// across calls, then fragmentLeft_ counts the fragment's bytes still due, and fragments append to
// record_ until one flagged last completes it. One call can deliver several records, and a
// zero-length last fragment delivers what has gathered right after its header. Once broken, every
// later call returns false at once.
bool RecordReader::feed(std::string_view bytes, const std::function<void(std::string_view)>& onRecord) {
    if (broken_) return false;
    for (;;) {
        if (!inFragment_) {
            while (headerHave_ < 4 && !bytes.empty()) {
                header_[headerHave_++] = static_cast<unsigned char>(bytes.front());
                bytes.remove_prefix(1);
            }
            if (headerHave_ < 4) return true;
            headerHave_ = 0;
            const std::uint32_t mark = bigEndian(header_);
            last_ = (mark & 0x80000000u) != 0;
            fragmentLeft_ = mark & 0x7FFFFFFFu;
            // The bound is on the whole record, not the fragment: with a bound of 1000 and 900
            // bytes already held, a 200-byte fragment breaks the stream. record_ never exceeds
            // max_, so the subtraction cannot wrap.
            if (fragmentLeft_ > max_ - record_.size()) {
                broken_ = true;
                return false;
            }
            inFragment_ = true;
        }
        const std::size_t n = std::min(fragmentLeft_, bytes.size());
        record_.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
        fragmentLeft_ -= n;
        if (fragmentLeft_ != 0) return true;
        inFragment_ = false;
        if (last_) {
            onRecord(record_);
            record_.clear();
        }
        // Bytes left after a complete fragment start the next header.
        if (bytes.empty()) return true;
    }
}

std::string markRecord(std::string_view record) {
    XdrWriter w;
    // One fragment, the top bit marking it last and the low 31 bits giving its length.
    w.u32(0x80000000u | static_cast<std::uint32_t>(record.size()));
    w.bytes().append(record);
    return std::move(w.bytes());
}

// Checks run in a fixed order, each able to end the reply: message type, RPC version, the rest of
// the header, credential sizes, program, version, then the procedure. Every reply begins with the
// call's xid and REPLY. Accepted replies continue with ACCEPTED, a null verifier and the accept
// status; denied replies continue with DENIED and the reject reason.
std::optional<std::string> answerCall(std::string_view record, const Program& program) {
    XdrReader call(record);
    const std::uint32_t xid = call.u32();
    const std::uint32_t type = call.u32();
    if (call.failed() || type != kCall) return std::nullopt;
    XdrWriter reply;
    reply.u32(xid);
    reply.u32(kReply);
    const auto accepted = [&](Accept stat) {
        reply.u32(kAccepted);
        nullVerifier(reply);
        reply.u32(static_cast<std::uint32_t>(stat));
    };
    const std::uint32_t rpcVersion = call.u32();
    // A record that ends right after the message type still holds an xid to answer, so it gets
    // GARBAGE_ARGS rather than silence.
    if (call.failed()) {
        accepted(Accept::GarbageArgs);
        return std::move(reply.bytes());
    }
    if (rpcVersion != kRpcVersion) {
        reply.u32(kDenied);
        reply.u32(kRpcMismatch);
        // The lowest and highest RPC versions served, both 2.
        reply.u32(kRpcVersion);
        reply.u32(kRpcVersion);
        return std::move(reply.bytes());
    }
    const std::uint32_t prog = call.u32();
    const std::uint32_t vers = call.u32();
    const std::uint32_t proc = call.u32();
    call.u32();  // the credential's flavour: any is taken
    // Bounded only by the record here, so an over-long body that still fits is read and then
    // answered AUTH_BADCRED below, not GARBAGE_ARGS.
    const std::string_view credential = call.opaque(record.size());
    call.u32();
    const std::string_view verifier = call.opaque(record.size());
    if (call.failed()) {
        accepted(Accept::GarbageArgs);
        return std::move(reply.bytes());
    }
    if (credential.size() > kMaxAuth || verifier.size() > kMaxAuth) {
        reply.u32(kDenied);
        reply.u32(kAuthError);
        reply.u32(kAuthBadCredentials);
        return std::move(reply.bytes());
    }
    if (prog != program.number) {
        accepted(Accept::ProgramUnavailable);
    } else if (vers != program.version) {
        accepted(Accept::ProgramMismatch);
        // PROG_MISMATCH's lowest and highest versions, both the one version served.
        reply.u32(program.version);
        reply.u32(program.version);
    } else {
        // Results go to their own writer, so nothing the procedure wrote reaches the reply unless
        // the call succeeds.
        XdrWriter results;
        const Accept stat = program.procedures(proc, call, results);
        // A procedure that reports success but leaves unread argument bytes is answered
        // GARBAGE_ARGS, and its results are dropped.
        if (stat == Accept::Success && !call.complete()) {
            accepted(Accept::GarbageArgs);
        } else {
            accepted(stat);
            if (stat == Accept::Success) reply.bytes() += results.bytes();
        }
    }
    return std::move(reply.bytes());
}

Program portmapper(std::uint32_t program, std::uint32_t version, unsigned short port) {
    return {kPortmapperProgram, kPortmapperVersion,
            [=](std::uint32_t proc, XdrReader& args, XdrWriter& results) {
                switch (proc) {
                    case kPmapNull:
                        return Accept::Success;
                    case kPmapSet:
                    case kPmapUnset:
                    case kPmapGetPort: {
                        const std::uint32_t prog = args.u32();
                        const std::uint32_t vers = args.u32();
                        const std::uint32_t protocol = args.u32();
                        // The mapping's port argument is read only to consume the arguments whole.
                        args.u32();
                        if (args.failed()) return Accept::GarbageArgs;
                        // SET and UNSET answer FALSE whatever they ask.
                        if (proc != kPmapGetPort)
                            results.u32(0);
                        else
                            results.u32(prog == program && vers == version && protocol == kProtocolTcp ? port
                                                                                                       : 0);
                        return Accept::Success;
                    }
                    // DUMP's list is an XDR optional chain: 1 before each entry and 0 after the
                    // last.
                    case kPmapDump:
                        results.u32(1);  // one entry follows
                        results.u32(program);
                        results.u32(version);
                        results.u32(kProtocolTcp);
                        results.u32(port);
                        results.u32(0);  // no more
                        return Accept::Success;
                    default:
                        return Accept::ProcedureUnavailable;
                }
            }};
}

std::string portmapperCall(std::uint32_t xid, PortmapperProc proc, std::uint32_t program,
                           std::uint32_t version, unsigned short port) {
    XdrWriter w;
    // The call's layout is xid, CALL, RPC version 2, the portmapper's program and version, and the
    // procedure. An AUTH_NONE credential and verifier follow (flavour 0, length 0 each), then the
    // mapping: program, version, TCP and port.
    for (std::uint32_t v :
         {xid, kCall, kRpcVersion, kPortmapperProgram, kPortmapperVersion, static_cast<std::uint32_t>(proc),
          0u, 0u, 0u, 0u, program, version, kProtocolTcp, std::uint32_t{port}})
        w.u32(v);
    return std::move(w.bytes());
}

std::optional<bool> portmapperBoolean(std::string_view reply, std::uint32_t xid) {
    XdrReader r(reply);
    // The && stops reading at the first mismatch; the reader is then mid-header, but header is
    // false and the result is nullopt either way.
    const bool header = r.u32() == xid && r.u32() == kReply && r.u32() == kAccepted;
    // The verifier's flavour, then its body of at most kMaxAuth bytes.
    r.u32();
    r.opaque(kMaxAuth);
    const bool success = r.u32() == static_cast<std::uint32_t>(Accept::Success);
    const std::uint32_t result = r.u32();
    // complete() also refuses a reply that has bytes after the result or was cut short anywhere.
    if (!header || !success || !r.complete()) return std::nullopt;
    return result != 0;
}

}  // namespace scpi::rpc
