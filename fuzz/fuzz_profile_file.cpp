// Fuzzes the profile-file parser. The input is the file's text, byte for byte. Whatever it holds,
// parsing must not crash; a file it accepts must come back unchanged from its own written form, and
// must apply to a healthy simulated board and verify without a single difference (the parser's
// checks are exactly what apply needs: nothing it lets through may fail or write elsewhere).
#include <cstddef>
#include <cstdint>
#include <string>

#include "board_notice.h"
#include "fuzz_support.h"
#include "link/board_link.h"
#include "link/simulated_board.h"
#include "ops/batch.h"
#include "ops/operations.h"
#include "ops/profile_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::asText(data, size);
    const ops::ParsedFile parsed = ops::parseProfileFile(text);
    if (!parsed.ok()) {
        FUZZ_CHECK(!parsed.error.empty(), "refused without a message");
        return 0;
    }
    const ops::ProfileFile& file = *parsed.file;
    FUZZ_CHECK(ops::validateProfileFile(file).empty(),
               "accepted, then found invalid: " + ops::validateProfileFile(file));

    const std::string written = ops::serializeProfileFile(file);
    const ops::ParsedFile again = ops::parseProfileFile(written);
    FUZZ_CHECK(again.ok(), "its own written form is refused: " + again.error + "\n" + written);
    FUZZ_CHECK(*again.file == file, "the written form parses to another file:\n" + written);
    FUZZ_CHECK(ops::serializeProfileFile(*again.file) == written, "written twice, two texts:\n" + written);

    boardlink::SimulatedBoard board;
    fuzz::CountingSink messages;
    fuzz::NoEnd end;
    boardlink::BoardLink link(board, messages, end);
    ops::Operations operations(link, messages);
    const ops::ApplyResult result = ops::apply(file, operations, {.verify = true, .progress = {}});
    FUZZ_CHECK(result.outcome.ok(), "apply: " + result.outcome.message + "\n" + written);
    FUZZ_CHECK(result.verified && result.mismatches.empty(),
               std::to_string(result.mismatches.size()) + " registers differ after apply:\n" + written);
    FUZZ_CHECK(messages.messages.empty(), "apply said: " + messages.messages.front());
    FUZZ_CHECK(!board.isOpen(), "connection left open");
    return 0;
}
