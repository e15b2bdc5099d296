// Fuzzes the simulated board with whatever packets come: the input is a run of 16-byte packets (a
// short tail is dropped). Packets with byte 0 = 0x8F go out straight through the library interface and
// are followed by a read, as a read-back would do; all others go out through the board link's
// PacketBuffer. After each packet the board's state and its trace must still make sense.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board_notice.h"
#include "fuzz_support.h"
#include "link/board_link.h"
#include "link/simulated_board.h"

namespace {

using boardlink::SimulatedBoard;
using Packet = std::array<std::uint8_t, 16>;
using Words = std::array<std::array<std::uint32_t, 16>, SimulatedBoard::kProfiles>;

Words snapshot(const SimulatedBoard& sim) {
    Words w{};
    for (int p = 0; p < SimulatedBoard::kProfiles; ++p)
        for (int a = 0; a < 16; ++a)
            w[static_cast<std::size_t>(p)][static_cast<std::size_t>(a)] = sim.word(p, a);
    return w;
}

bool isUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

/// One trace line: "TX" or "RX", 16 blank-separated upper-case hex bytes, then nothing or two blanks and
/// a decoding. Returns the 16 bytes, or nothing when the line is malformed.
std::optional<Packet> parseTraceLine(const std::string& line, const char* direction) {
    if (line.size() < 2 + 16 * 3 || line.compare(0, 2, direction) != 0) return std::nullopt;
    Packet bytes{};
    for (std::size_t i = 0; i < 16; ++i) {
        const std::size_t at = 2 + 3 * i;
        if (line[at] != ' ' || !isUpperHex(line[at + 1]) || !isUpperHex(line[at + 2])) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(16 * hexValue(line[at + 1]) + hexValue(line[at + 2]));
    }
    const std::string rest = line.substr(2 + 16 * 3);
    if (!rest.empty() && (rest.size() < 3 || rest.compare(0, 2, "  ") != 0)) return std::nullopt;
    return bytes;
}

std::vector<std::string> takeLines(std::ostringstream& trace) {
    std::vector<std::string> lines;
    std::istringstream in(trace.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    trace.str("");
    trace.clear();
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SimulatedBoard sim;
    std::ostringstream trace;
    sim.setTrace(&trace);
    fuzz::CountingSink messages;
    fuzz::NoEnd end;
    boardlink::BoardLink link(sim, messages, end);
    boardlink::UsbLibrary& usb = sim;
    FUZZ_CHECK(link.OpenBoardConnection(), "the simulated board did not open");

    for (std::size_t offset = 0; offset + 16 <= size; offset += 16) {
        Packet packet;
        std::copy_n(data + offset, 16, packet.begin());
        const std::string ctx =
            "packet " + std::to_string(offset / 16) + " {" + fuzz::hexBytes(packet.data(), 16) + "}";

        const Words before = snapshot(sim);
        const int writeBefore = sim.writeProfile(), activeBefore = sim.activeProfile();
        const bool poweredBefore = sim.powered(), externalBefore = sim.externalControl();
        const auto pinsBefore = sim.directPins();

        std::optional<Packet> reply;
        if (packet[0] == boardlink::CmdReadWord) {
            std::uint32_t written = 0;
            const auto ws = usb.Write(link.DeviceHandle, packet.data(), 16, &written, nullptr);
            FUZZ_CHECK(ws == 0 && written == 16, ctx + ": write through the open handle failed");
            Packet in{};
            std::uint32_t read = 0;
            const auto rs = usb.Read(link.DeviceHandle, in.data(), 16, &read, nullptr);
            const bool request = packet[1] == 0xE0;
            // Only a read-back request is answered; any other 8F packet leaves nothing to read.
            FUZZ_CHECK(request ? rs == 0 && read == 16 : rs != 0 && read == 0,
                       ctx + ": read status " + std::to_string(rs));
            if (request) {
                reply = in;
                const std::uint32_t held = sim.word(sim.activeProfile(), packet[3]);
                FUZZ_CHECK(in[1] == (held >> 16) && in[2] == ((held >> 8) & 0xFF) && in[3] == (held & 0xFF),
                           ctx + ": reply " + fuzz::hexBytes(in.data(), 16));
            }
        } else {
            link.PacketBuffer = packet;
            link.WritePacketIfPresent();
        }

        const int writeProfile = sim.writeProfile(), activeProfile = sim.activeProfile();
        FUZZ_CHECK(writeProfile >= 0 && writeProfile < 32 && activeProfile >= 0 && activeProfile < 32, ctx);

        const bool write = packet[0] == boardlink::CmdWriteWord;
        const bool command =
            write && (packet[1] == 0x01 || packet[1] == 0x02 || packet[1] == 0x04 || packet[1] == 0x05);
        const bool registerWrite = write && !command;
        const unsigned address = packet[1] >> 4;
        const std::uint32_t word =
            (std::uint32_t{packet[1]} << 16) | (std::uint32_t{packet[2]} << 8) | packet[3];
        const int selected = static_cast<int>((word >> 14) & 0x1F);

        // A register write touches at most its own register, in the profile that is being written.
        const Words after = snapshot(sim);
        for (int p = 0; p < 32; ++p) {
            for (unsigned a = 0; a < 16; ++a) {
                const bool target = registerWrite && p == writeProfile && a == address;
                if (target) continue;
                FUZZ_CHECK(after[p][a] == before[p][a], ctx + ": profile " + std::to_string(p) +
                                                            " register " + std::to_string(a) + " changed");
            }
        }
        if (registerWrite) {
            const bool exists = address <= 0xC && address != 0xB;
            const std::uint32_t now = after[static_cast<std::size_t>(writeProfile)][address];
            FUZZ_CHECK(exists ? now == word : now == before[static_cast<std::size_t>(writeProfile)][address],
                       ctx);
        }
        FUZZ_CHECK(writeProfile == (registerWrite && address == 7 ? selected : writeBefore), ctx);
        FUZZ_CHECK(activeProfile == (registerWrite && address == 9 ? selected : activeBefore), ctx);

        // The board commands change only what they are for.
        FUZZ_CHECK(sim.powered() == (command && packet[1] == 0x01   ? false
                                     : command && packet[1] == 0x02 ? true
                                                                    : poweredBefore),
                   ctx);
        FUZZ_CHECK(sim.externalControl() == (externalBefore || (command && packet[1] == 0x05)), ctx);
        if (command && packet[1] == 0x04) {
            const std::array<std::uint8_t, 4> pins{packet[2], packet[3], packet[4], packet[5]};
            FUZZ_CHECK(sim.directPins() == pins, ctx);
        } else {
            FUZZ_CHECK(sim.directPins() == pinsBefore, ctx);
        }

        // The trace: the packet as it went out, and the reply when there was one.
        const std::vector<std::string> lines = takeLines(trace);
        FUZZ_CHECK(lines.size() == (reply ? 2u : 1u),
                   ctx + ": " + std::to_string(lines.size()) + " trace lines");
        const auto tx = parseTraceLine(lines[0], "TX");
        FUZZ_CHECK(tx && *tx == packet, ctx + ": trace [" + lines[0] + "]");
        if (reply) {
            const auto rx = parseTraceLine(lines[1], "RX");
            FUZZ_CHECK(rx && *rx == *reply, ctx + ": trace [" + lines[1] + "]");
        }
    }

    link.CloseBoardConnection();
    FUZZ_CHECK(!sim.isOpen(), "the connection stayed open");
    FUZZ_CHECK(messages.messages.empty(), "message: " + messages.messages.front());
    return 0;
}
