// VXI-11 without sockets: ONC RPC's record marking and XDR at their edges, the replies a malformed or
// misdirected call gets, and the core channel's links over sessions on a simulated board.
#include "app/scpi/vxi11.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scpi/onc_rpc.h"
#include "app/scpi/scpi_parser.h"
#include "link/simulated_board.h"

namespace {

using scpi::rpc::XdrReader;
using scpi::rpc::XdrWriter;

std::string words(std::initializer_list<std::uint32_t> values) {
    XdrWriter w;
    for (std::uint32_t v : values) w.u32(v);
    return std::move(w.bytes());
}

/// A call header with AUTH_NONE, then `args`.
std::string call(std::uint32_t xid, std::uint32_t prog, std::uint32_t vers, std::uint32_t proc,
                 const std::string& args = {}, std::uint32_t rpcVersion = 2) {
    return words({xid, 0, rpcVersion, prog, vers, proc, 0, 0, 0, 0}) + args;
}

struct Reply {
    std::vector<std::uint32_t> head;  ///< xid, type, reply_stat and what follows up to the results
    std::string results;
};

/// The words of a reply up to its results: an accepted one's xid, 1, 0, its stat (and for a mismatch
/// its bounds); a denied one's words whole.
Reply parse(const std::string& reply) {
    XdrReader r(reply);
    Reply out;
    out.head = {r.u32(), r.u32(), r.u32()};
    if (out.head[2] == 1) {  // denied: the rest is words
        while (!r.complete()) out.head.push_back(r.u32());
        return out;
    }
    r.u32();
    r.opaque(400);
    out.head.push_back(r.u32());
    if (out.head.back() == 2) out.head.insert(out.head.end(), {r.u32(), r.u32()});
    EXPECT_FALSE(r.failed());
    const std::size_t used = reply.size() - [&] {
        std::size_t left = 0;
        while (!r.complete()) {
            r.u32();
            left += 4;
        }
        return left;
    }();
    out.results = reply.substr(used);
    return out;
}

TEST(OncRpc, XdrOpaquesArePaddedAndBounded) {
    XdrWriter w;
    w.opaque("abcde");
    w.u32(7);
    EXPECT_EQ(w.bytes(), std::string("\0\0\0\5abcde\0\0\0\0\0\0\7", 16));
    XdrReader r(w.bytes());
    EXPECT_EQ(r.opaque(5), "abcde");
    EXPECT_EQ(r.u32(), 7u);
    EXPECT_TRUE(r.complete());

    XdrReader tooLong(w.bytes());
    EXPECT_EQ(tooLong.opaque(4), "");
    EXPECT_TRUE(tooLong.failed());
    // A length that claims more than the record holds, even near 2^32, is a failure and no read past it.
    for (std::uint32_t claimed : {6u, 0xFFFFFFFFu, 0xFFFFFFFDu}) {
        const std::string record = words({claimed}) + "abcd";
        XdrReader r2(record);
        r2.opaque(SIZE_MAX);
        EXPECT_TRUE(r2.failed()) << claimed;
    }
    const std::string threeBytes("\0\0\0", 3);
    XdrReader shortWord(threeBytes);
    EXPECT_EQ(shortWord.u32(), 0u);
    EXPECT_TRUE(shortWord.failed());
}

TEST(OncRpc, RecordsComeWholeHoweverTheStreamIsCut) {
    // Two records: the first in two fragments (one of them empty), the second in one.
    const std::string stream =
        words({3}) + "abc" + words({0}) + words({0x80000002}) + "de" + scpi::rpc::markRecord("xyz");
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{5}, stream.size()}) {
        scpi::rpc::RecordReader reader(16);
        std::vector<std::string> records;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            ASSERT_TRUE(reader.feed(std::string_view(stream).substr(at, piece),
                                    [&](std::string_view r) { records.emplace_back(r); }));
        }
        EXPECT_EQ(records, (std::vector<std::string>{"abcde", "xyz"})) << piece;
        EXPECT_FALSE(reader.partial());
    }
}

TEST(OncRpc, ARecordPastTheBoundBreaksTheStream) {
    struct Case {
        const char* name;
        std::string stream;
    } cases[] = {
        {"huge fragment", words({0xFFFFFFFF})},
        {"fragments adding up", words({10}) + std::string(10, 'a') + words({0x80000007})},
        {"one past", words({0x80000011})},
    };
    for (const Case& c : cases) {
        scpi::rpc::RecordReader reader(16);
        int records = 0;
        EXPECT_FALSE(reader.feed(c.stream, [&](std::string_view) { ++records; })) << c.name;
        EXPECT_FALSE(reader.feed(scpi::rpc::markRecord("ok"), [&](std::string_view) { ++records; }))
            << c.name;
        EXPECT_EQ(records, 0) << c.name;
    }
    scpi::rpc::RecordReader exact(16);
    int records = 0;
    EXPECT_TRUE(
        exact.feed(scpi::rpc::markRecord(std::string(16, 'a')), [&](std::string_view) { ++records; }));
    EXPECT_EQ(records, 1);
}

TEST(OncRpc, MisdirectedAndMalformedCallsGetTheirErrors) {
    const scpi::rpc::Program program{500, 3, [](std::uint32_t proc, XdrReader& args, XdrWriter& results) {
                                         if (proc != 1) return scpi::rpc::Accept::ProcedureUnavailable;
                                         const std::uint32_t v = args.u32();
                                         if (args.failed()) return scpi::rpc::Accept::GarbageArgs;
                                         results.u32(v + 1);
                                         return scpi::rpc::Accept::Success;
                                     }};
    struct Case {
        const char* name;
        std::string record;
        std::vector<std::uint32_t> head;
        std::string results;
    } cases[] = {
        {"served", call(9, 500, 3, 1, words({41})), {9, 1, 0, 0}, words({42})},
        {"another program", call(9, 501, 3, 1, words({41})), {9, 1, 0, 1}, ""},
        {"another version", call(9, 500, 4, 1, words({41})), {9, 1, 0, 2, 3, 3}, ""},
        {"unknown procedure", call(9, 500, 3, 2), {9, 1, 0, 3}, ""},
        {"arguments short", call(9, 500, 3, 1), {9, 1, 0, 4}, ""},
        {"arguments left over", call(9, 500, 3, 1, words({41, 0})), {9, 1, 0, 4}, ""},
        {"header cut", call(9, 500, 3, 1).substr(0, 20), {9, 1, 0, 4}, ""},
        {"RPC version 3", call(9, 500, 3, 1, words({41}), 3), {9, 1, 1, 0, 2, 2}, ""},
        {"credential too long",
         words({9, 0, 2, 500, 3, 1, 1, 404}) + std::string(404, 'c') + words({0, 0, 41}),
         {9, 1, 1, 1, 1},
         ""},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> reply = scpi::rpc::answerCall(c.record, program);
        ASSERT_TRUE(reply) << c.name;
        const Reply r = parse(*reply);
        EXPECT_EQ(r.head, c.head) << c.name;
        EXPECT_EQ(r.results, c.results) << c.name;
    }
    // A reply, or a record too short for a transaction id and a type, is not answered.
    for (const std::string& noCall : {words({9, 1, 0, 0}), std::string("\0\0\0\11\0\0", 6), std::string()})
        EXPECT_FALSE(scpi::rpc::answerCall(noCall, program));
}

TEST(OncRpc, ThePortmapperGivesTheCoreChannelsPortOnly) {
    const scpi::rpc::Program pmap = scpi::rpc::portmapper(0x0607AF, 1, 40123);
    const auto getPort = [&](std::uint32_t prog, std::uint32_t vers, std::uint32_t protocol) {
        const Reply r =
            parse(*scpi::rpc::answerCall(call(1, 100000, 2, 3, words({prog, vers, protocol, 0})), pmap));
        EXPECT_EQ(r.head, (std::vector<std::uint32_t>{1, 1, 0, 0}));
        return XdrReader(r.results).u32();
    };
    EXPECT_EQ(getPort(0x0607AF, 1, 6), 40123u);
    EXPECT_EQ(getPort(0x0607AF, 1, 17), 0u);
    EXPECT_EQ(getPort(0x0607AF, 2, 6), 0u);
    EXPECT_EQ(getPort(100003, 3, 6), 0u);
    // Nobody else registers here.
    const Reply set = parse(
        *scpi::rpc::answerCall(scpi::rpc::portmapperCall(5, scpi::rpc::kPmapSet, 100003, 3, 2049), pmap));
    EXPECT_EQ(set.results, words({0}));
    // The reply a registering server reads back.
    EXPECT_EQ(scpi::rpc::portmapperBoolean(words({5, 1, 0, 0, 0, 0, 1}), 5), true);
    EXPECT_EQ(scpi::rpc::portmapperBoolean(words({5, 1, 0, 0, 0, 0, 0}), 5), false);
    EXPECT_EQ(scpi::rpc::portmapperBoolean(words({6, 1, 0, 0, 0, 0, 1}), 5), std::nullopt);
    EXPECT_EQ(scpi::rpc::portmapperBoolean(words({5, 1, 0, 0, 0, 1}), 5), std::nullopt);
}

// The core channel over a simulated board, as a client's calls make it act.
struct Core {
    boardlink::SimulatedBoard sim{boardlink::CallRecord::On};
    scpi::Board board{sim};
    scpi::Instrument instrument{board};
    scpi::vxi11::Device device{instrument, 64 * 1024};
    std::uint32_t xid = 0;

    /// The results of `proc` on `channel`; the call must be accepted.
    std::string results(scpi::vxi11::Channel& channel, std::uint32_t proc, const std::string& args) {
        const std::optional<std::string> reply = channel.call(call(++xid, 0x0607AF, 1, proc, args));
        EXPECT_TRUE(reply);
        const Reply r = parse(reply.value_or(""));
        EXPECT_EQ(r.head, (std::vector<std::uint32_t>{xid, 1, 0, 0}));
        return r.results;
    }
    /// create_link: error and link id.
    std::pair<std::int32_t, std::int32_t> link(scpi::vxi11::Channel& c, bool lock = false,
                                               std::string name = "inst0") {
        XdrWriter w;
        w.u32(77);
        w.u32(lock);
        w.u32(1000);
        w.opaque(name);
        const std::string res = results(c, scpi::vxi11::kCreateLink, w.bytes());
        XdrReader r(res);
        const std::int32_t error = r.i32(), id = r.i32();
        r.u32();
        EXPECT_EQ(r.u32(), scpi::vxi11::kMaxReceiveSize);
        EXPECT_TRUE(r.complete());
        return {error, id};
    }
    std::int32_t write(scpi::vxi11::Channel& c, std::int32_t id, const std::string& data, bool end = true) {
        XdrWriter w;
        for (std::uint32_t v : {std::uint32_t(id), 1000u, 1000u, end ? 8u : 0u}) w.u32(v);
        w.opaque(data);
        const std::string res = results(c, scpi::vxi11::kDeviceWrite, w.bytes());
        XdrReader r(res);
        const std::int32_t error = r.i32();
        EXPECT_EQ(r.u32(), error ? 0 : data.size());
        return error;
    }
    struct Read {
        std::int32_t error, reason;
        std::string data;
    };
    Read read(scpi::vxi11::Channel& c, std::int32_t id, std::uint32_t size = 1024, int termChar = -1) {
        const std::string res = results(c, scpi::vxi11::kDeviceRead,
                                        words({std::uint32_t(id), size, 1000, 1000, termChar < 0 ? 0u : 128u,
                                               std::uint32_t(termChar < 0 ? 0 : termChar)}));
        XdrReader r(res);
        Read out{r.i32(), r.i32(), std::string(r.opaque(SIZE_MAX))};
        EXPECT_TRUE(r.complete());
        return out;
    }
    std::int32_t generic(scpi::vxi11::Channel& c, std::uint32_t proc, std::int32_t id) {
        const std::string res = results(c, proc, words({std::uint32_t(id), 0, 1000, 1000}));
        return XdrReader(res).i32();
    }
};

TEST(Vxi11, AMessageEndsAtEndAndItsAnswerComesBackInPieces) {
    Core core;
    scpi::vxi11::Channel channel(core.device, "test");
    const auto [error, id] = core.link(channel);
    ASSERT_EQ(error, 0);
    // Split over two writes, the second with END and without LF: one message, carried out at END.
    EXPECT_EQ(core.write(channel, id, "FREQ 2450.7 MH", false), 0);
    EXPECT_TRUE(core.sim.packets().empty());
    EXPECT_EQ(core.write(channel, id, "Z;*OPC?"), 0);
    EXPECT_EQ(core.sim.packets().size(), 11u);
    // Read by three bytes: the count as the reason, then END on the last byte.
    EXPECT_EQ(core.read(channel, id, 1).data, "1");
    const Core::Read last = core.read(channel, id, 3);
    EXPECT_EQ(last.data, "\n");
    EXPECT_EQ(last.reason, scpi::vxi11::kReasonEnd);
    EXPECT_EQ(core.write(channel, id, "*IDN?\r\n"), 0);
    const Core::Read first = core.read(channel, id, 9);
    EXPECT_EQ(first.data, "pll-panel");
    EXPECT_EQ(first.reason, scpi::vxi11::kReasonRequestCount);
    // The termination character, when the client sets one, ends a read too.
    const Core::Read rest = core.read(channel, id, 1024, '\n');
    EXPECT_EQ(rest.reason, scpi::vxi11::kReasonEnd | scpi::vxi11::kReasonTermChar);
    EXPECT_EQ(rest.data.back(), '\n');
    // A new message while an answer is unread: the answer goes, with -410.
    core.write(channel, id, "*IDN?");
    core.write(channel, id, "*OPC?");
    EXPECT_EQ(core.read(channel, id).data, "1\n");
    // device_clear drops an unread answer and half a message, not the error queue.
    core.write(channel, id, "FROG;*OPC?");
    core.write(channel, id, "*IDN?");
    EXPECT_EQ(core.generic(channel, scpi::vxi11::kDeviceClear, id), 0);
    core.write(channel, id, "FREQ 2 G", false);
    EXPECT_EQ(core.generic(channel, scpi::vxi11::kDeviceClear, id), 0);
    // A read with no answer to come: at once, not after the client's time-out, and -420.
    EXPECT_EQ(core.read(channel, id).error, scpi::vxi11::kIoTimeout);
    core.write(channel, id, "SYST:ERR?;ERR?;ERR?;ERR?");
    const std::string errors = core.read(channel, id).data;
    EXPECT_EQ(errors.substr(0, 6), "-410,\"") << errors;
    EXPECT_NE(errors.find("\";-113,\"Undefined header;FROG\";-420,\""), std::string::npos) << errors;
    EXPECT_EQ(errors.substr(errors.size() - 14), ";0,\"No error\"\n") << errors;
    EXPECT_EQ(core.sim.packets().size(), 11u);
}

TEST(Vxi11, LinksHaveTheirOwnQueuesAndOneLockBetweenThem) {
    Core core;
    auto first = std::make_unique<scpi::vxi11::Channel>(core.device, "first");
    scpi::vxi11::Channel second(core.device, "second");
    const std::int32_t a = core.link(*first, true).second;
    const std::int32_t b = core.link(second).second;
    ASSERT_NE(a, b);
    // A link of another channel is not this channel's to use; a device name other than inst0 is refused.
    EXPECT_EQ(core.write(second, a, "*CLS"), scpi::vxi11::kInvalidLink);
    EXPECT_EQ(core.link(second, false, "gpib0,5").first, scpi::vxi11::kParameterError);
    // The lock holder acts; the other link is refused at once, whatever it asked to wait.
    EXPECT_EQ(core.write(*first, a, "FROG"), 0);
    EXPECT_EQ(core.write(second, b, "*IDN?"), scpi::vxi11::kLockedByAnotherLink);
    EXPECT_EQ(core.link(second, true).first, scpi::vxi11::kLockedByAnotherLink);
    EXPECT_EQ(core.results(second, scpi::vxi11::kDeviceUnlock, words({std::uint32_t(b)})),
              words({scpi::vxi11::kNoLockHeld}));
    // The first link's status byte shows its error; read by the first link alone once the lock is gone with
    // its channel.
    const std::string stbResults =
        core.results(*first, scpi::vxi11::kDeviceReadStb, words({std::uint32_t(a), 0, 0, 0}));
    XdrReader stb(stbResults);
    EXPECT_EQ(stb.i32(), 0);
    EXPECT_EQ(stb.u32(), 0x04u);
    first.reset();
    EXPECT_EQ(core.device.links(), 1u);
    EXPECT_EQ(core.write(second, b, "SYST:ERR:COUN?"), 0);
    EXPECT_EQ(core.read(second, b).data, "0\n");
    EXPECT_EQ(core.generic(second, scpi::vxi11::kDeviceTrigger, b), scpi::vxi11::kNotSupported);
    EXPECT_EQ(core.generic(second, scpi::vxi11::kDeviceRemote, b), 0);
    EXPECT_EQ(core.results(second, scpi::vxi11::kDestroyLink, words({std::uint32_t(b)})), words({0}));
    EXPECT_EQ(core.results(second, scpi::vxi11::kDestroyLink, words({std::uint32_t(b)})),
              words({scpi::vxi11::kInvalidLink}));
    // The links are bounded.
    for (std::size_t i = 0; i < scpi::vxi11::Device::kMaxLinks; ++i) EXPECT_EQ(core.link(second).first, 0);
    EXPECT_EQ(core.link(second).first, scpi::vxi11::kOutOfResources);
}

}  // namespace
