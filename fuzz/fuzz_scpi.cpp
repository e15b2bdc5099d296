// Fuzzes the SCPI face without sockets: the input is what a client sends, byte for byte, cut into lines as
// the server cuts them and carried out by one session on a healthy simulated board. Whatever it holds,
// nothing may crash; a message with a refused unit sends nothing and answers nothing; an answer a default
// client reads is printable ASCII; the queue keeps its bound; no request leaves the connection open.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/scpi/scpi_parser.h"
#include "app/scpi/scpi_session.h"
#include "fuzz_support.h"
#include "link/simulated_board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    boardlink::SimulatedBoard sim{boardlink::CallRecord::On};
    scpi::Board board(sim);
    scpi::Instrument instrument(board);
    scpi::Session session(instrument, "fuzz");
    scpi::LineInput input;
    input.feed(
        fuzz::asText(data, size),
        [&](std::string_view line) {
            FUZZ_CHECK(line.size() <= scpi::LineInput::kMaxLine, "a line past the bound reached the session");
            const std::size_t before = sim.packets().size();
            session.esr = 0;
            const bool utf8 = session.utf8;
            const std::optional<std::string> answer = session.message(line);
            // The simulated board never fails, so every command or execution error is a refusal.
            if (session.esr & 0x30) {
                FUZZ_CHECK(sim.packets().size() == before,
                           "a refused message sent packets: " + std::string(line));
                FUZZ_CHECK(!answer, "a refused message answered: " + std::string(line));
            }
            if (answer && !utf8) {
                for (char c : *answer)
                    FUZZ_CHECK(c >= 0x20 && c < 0x7F, "an answer that is not printable ASCII: " + *answer);
            }
            FUZZ_CHECK(session.queue().size() <= scpi::Session::kQueueSize, "the queue grew past its bound");
            FUZZ_CHECK(!sim.isOpen(), "connection left open after: " + std::string(line));
        },
        [&] { session.error(scpi::kInputBufferOverrun); });
    return 0;
}
