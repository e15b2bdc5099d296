// Fuzzes the VXI-11 face without sockets: the input is what a client sends to the core channel's port,
// byte for byte, cut into records as the server cuts them, each answered by one channel over a healthy
// simulated board. Whatever it holds, nothing may crash; a record past the bound stops the stream; every
// call is answered with a reply to its transaction id that a client can parse; the links keep their bound;
// no request leaves the board's connection open.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/scpi/onc_rpc.h"
#include "app/scpi/vxi11.h"
#include "fuzz_support.h"
#include "link/simulated_board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    boardlink::SimulatedBoard sim{boardlink::CallRecord::On};
    scpi::Board board(sim);
    scpi::Instrument instrument(board);
    scpi::vxi11::Device device(instrument, 4096);
    scpi::vxi11::Channel channel(device, "fuzz");
    scpi::rpc::RecordReader records(scpi::vxi11::kMaxRecord);
    records.feed(fuzz::asText(data, size), [&](std::string_view record) {
        FUZZ_CHECK(record.size() <= scpi::vxi11::kMaxRecord, "a record past the bound came through");
        const std::optional<std::string> reply = channel.call(record);
        scpi::rpc::XdrReader call(record);
        const std::uint32_t xid = call.u32();
        const bool isCall = call.u32() == 0 && !call.failed();
        FUZZ_CHECK(reply.has_value() == isCall, "a call unanswered or a non-call answered");
        if (reply) {
            scpi::rpc::XdrReader r(*reply);
            FUZZ_CHECK(r.u32() == xid && r.u32() == 1 && !r.failed(), "a reply to another transaction");
            FUZZ_CHECK(reply->size() % 4 == 0, "a reply not in XDR words");
        }
        FUZZ_CHECK(device.links() <= scpi::vxi11::Device::kMaxLinks, "the links grew past their bound");
        FUZZ_CHECK(!sim.isOpen(), "connection left open");
    });
    return 0;
}
