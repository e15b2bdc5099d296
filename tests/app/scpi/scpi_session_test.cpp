// The SCPI protocol without sockets: sessions on a simulated board. Each table row states a message and
// what it must send, answer or refuse; the packets are compared with pll-ctl's for the same request.
#include "app/scpi/scpi_session.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "app/scpi/scpi_parser.h"
#include "link/simulated_board.h"
#include "ops/request.h"
#include "pll_version.h"

namespace {

using Packets = std::vector<std::array<std::uint8_t, 16>>;

// Each member is built from the one declared before it, and members are initialized in declaration
// order, so this order must stay: the session talks to the instrument, the instrument to the
// board, and the board to the recording simulator.
struct Bench {
    boardlink::SimulatedBoard sim{boardlink::CallRecord::On};
    scpi::Board board{sim};
    scpi::Instrument instrument{board};
    scpi::Session session{instrument, "test"};

    // The session's answer to one message; the refused messages in kBad give std::nullopt here.
    std::optional<std::string> send(const std::string& line) { return session.message(line); }
    /// The packets the board took since the last call.
    Packets sent() {
        Packets p = sim.packets();
        // Clearing after reading keeps each call to the packets of the messages since the last
        // one, so a second write is not compared with the first one's packets mixed in.
        sim.clearCalls();
        return p;
    }
    /// The codes in the queue, oldest first.
    std::vector<int> codes() const {
        std::vector<int> out;
        for (const scpi::QueuedError& e : session.queue()) out.push_back(e.code);
        return out;
    }
};

// Runs the command-line tool with --simulate put before the given arguments, on a fresh recording
// board that starts from the initial settings, as a new Bench does, and returns every packet it
// sent. A nonzero exit fails the test and prints the tool's stderr.
Packets pllCtlPackets(const std::vector<std::string>& args) {
    boardlink::SimulatedBoard sim{boardlink::CallRecord::On};
    std::ostringstream out, err;
    cli::Environment env{out, err};
    env.simulatedBoard = &sim;
    std::vector<std::string> all{"--simulate"};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_EQ(cli::run(all, env), 0) << err.str();
    return sim.packets();
}

// The name becomes the test name, so it holds only letters. pllCtl holds the tool's arguments
// without --simulate, which pllCtlPackets adds.
struct FaceRow {
    const char* name;
    std::string message;
    std::vector<std::string> pllCtl;
};

// Each SCPI message and the pll-ctl command line of the same request: the same packets reach the board.
const FaceRow kFaces[] = {
    {"FrequencyInMegahertz", "FREQ 2450.7 MHZ", {"write", "--fout", "2450,7"}},
    {"FrequencyInHertzByDefault", "FREQ 2450700000", {"write", "--fout", "2450,7"}},
    {"LongFormsOptionalNodesAndCase", "source:frequency:cw 2.4507 GHz", {"write", "--fout", "2450,7"}},
    {"ExponentAndFixedNode", ":SOUR:FREQ:FIX 2450.7E+6HZ", {"write", "--fout", "2450,7"}},
    {"SweepSettingsInOneSubsystem",
     "FREQ:MODE SWE;SPAN 20 MHZ;:SWE:STEP 250 KHZ;TIME 100 US;DIR DOWN;:PLL:REP OFF;PROF 3",
     {"write", "--mode", "lfm", "--dev", "20", "--step", "250", "--time", "100", "--dir", "1", "--repeat",
      "1", "--profile", "3"}},
    {"SweepTimeInMilliseconds",
     "FREQ:MODE SWEEP;:SWE:TIME 2 MS",
     {"write", "--mode", "lfm", "--time", "2000"}},
    {"DirectPins", "PLL:MODE DIR;FPD 10MHZ", {"write", "--mode", "direct", "--fpd", "10"}},
    {"ListsByTextAndPosition",
     "PLL:DSM \"Целочисленный\";ICP 2;PDP '+';OUT 6;TRIG 0;PROF 17",
     {"write", "--dsm", "Целочисленный", "--icp", "2", "--pdp", "+", "--out", "6", "--trig", "0", "--profile",
      "17"}},
    {"ReferenceFrequency",
     "ROSC:EXT:FREQ 100 MHZ;:PLL:FPD 12.5MHZ",
     {"write", "--fref", "100", "--fpd", "12,5"}},
    {"InternalReferencePutsFiftyBack", "ROSC:EXT:FREQ 100 MHZ;:ROSC:SOUR INT", {"write"}},
    {"WriteTheInitialSettings", "PLL:WRIT", {"write"}},
    {"Activate", "PLL:ACT 5", {"activate", "5"}},
    {"PowerOff", "OUTP OFF", {"power", "off"}},
    {"PowerOn", "OUTPUT:STATE 1", {"power", "on"}},
    {"ExternalControl", "PLL:EXT ON", {"external", "on"}},
    {"RegisterRows",
     "PLL:REG:WRIT 5,\"R00=000002,R02=200090\",0",
     {"write-regs", "5", "R00=000002", "R02=200090", "--trig", "0"}},
    {"ReadProfile", "PLL:REG:READ? 31", {"read", "31"}},
    {"ReadProfileWithItsTrigger", "PLL:REG:READ? 2,\"Внешний запуск\"", {"read", "2", "--trig", "0"}},
};

class Faces : public testing::TestWithParam<FaceRow> {};

// Three checks: the message queues no error, it sends at least one packet, and it sends the same
// packets as the tool. The second check keeps an empty result from matching an empty reference.
TEST_P(Faces, SendWhatPllCtlSends) {
    Bench b;
    b.send(GetParam().message);
    // gtest evaluates the streamed text only when the check fails, that is, when the queue is not
    // empty, so front() has an element to read here.
    EXPECT_TRUE(b.session.queue().empty())
        << b.session.queue().front().code << b.session.queue().front().detail;
    const Packets scpi = b.sent();
    EXPECT_FALSE(scpi.empty());
    EXPECT_EQ(scpi, pllCtlPackets(GetParam().pllCtl));
}
INSTANTIATE_TEST_SUITE_P(Scpi, Faces, testing::ValuesIn(kFaces),
                         [](const auto& info) { return std::string(info.param.name); });

// Units in one message add up to a single write with the last value of each setting. The second
// FREQ, 2 GHz, replaces 2450.7 MHz, so only 2000 MHz and profile 9 reach the board.
TEST(Scpi, OneWritePerMessageWithAllOfItsSettings) {
    Bench b;
    b.send("FREQ 2450.7 MHZ;:PLL:PROF 9;:FREQ 2 GHZ");
    EXPECT_EQ(b.sent(), pllCtlPackets({"write", "--fout", "2000", "--profile", "9"}));
    // The settings stay: the next message writes them again with its own change.
    b.send("PLL:DSM 0");
    EXPECT_EQ(b.sent(), pllCtlPackets({"write", "--fout", "2000", "--profile", "9", "--dsm", "0"}));
    // A request without a setting sends only itself; *RST goes back to the initial settings and sends
    // nothing.
    b.send("*RST");
    EXPECT_TRUE(b.sent().empty());
    // After *RST, PLL:WRIT sends the same packets as a plain write from the tool, so the earlier
    // frequency, profile and DSM are gone.
    b.send("PLL:WRIT");
    EXPECT_EQ(b.sent(), pllCtlPackets({"write"}));
}

// The activate packets come first and the write follows, because the frequency setting stands
// after PLL:ACT in the message.
TEST(Scpi, TheWriteGoesWhereTheLastSettingStands) {
    Bench b;
    b.send("PLL:ACT 3;:FREQ 2 GHZ");
    Packets expected = pllCtlPackets({"activate", "3"});
    for (const auto& p : pllCtlPackets({"write", "--fout", "2000"})) expected.push_back(p);
    EXPECT_EQ(b.sent(), expected);
}

struct AnswerRow {
    std::string message;
    std::string answer;
};

TEST(Scpi, Answers) {
    // FREQ? answers the frequency the press actually reaches for 2450.7 MHz, converted from MHz to
    // Hz and formatted as NR3, not the typed value.
    const std::string actual2450 =
        scpi::nr3(ops::computePress(std::vector<std::pair<std::string, std::string>>{{"fout", "2450,7"}})
                      .report.foutActualMHz *
                  1e6);
    // The rows run in order on one Bench, so settings carry over. The third row sets 2450.7 MHz,
    // so the fourth reads FREQ:STAR? as 2.4507E+09. The queries in one message come back joined by
    // ';'.
    const AnswerRow rows[] = {
        {"*IDN?", std::string("pll-panel,5712VCh6R evaluation board,SIM-5712-0001,") + pll::kVersion},
        {"FREQ?", "3.6E+09"},
        {"FREQ 2450.7 MHZ;FREQ?", actual2450},
        {"FREQ:STAR?;:FREQ:SPAN?;:SWE:STEP?;TIME?", "2.4507E+09;1.0E+07;5.0E+05;5.0E-05"},
        {"SWE:TIME 2MS;TIME?;DIR?", "2.0E-03;UP"},
        {"FREQ:MODE?;:PLL:MODE?", "CW;FIX"},
        {"PLL:MODE LFM;MODE?;:FREQ:MODE?", "LFM;SWE"},
        {"OUTP?;:PLL:EXT?;:ROSC:SOUR?", "1;0;EXT"},
        {"PLL:DSM?;ICP?;PDP?;OUT?;TRIG?;PROF?;REP?", "3;4;1;3;1;0;1"},
        {"PLL:OUT \"'0'\";OUT?", "\"'0'\""},
        {"*OPC?", "1"},
        {"FREQ 1 GHZ;*OPC?", "1"},
        {"*TST?", "0"},
        {"SYST:ERR?", "0,\"No error\""},
        {"SYSTEM:ERROR:NEXT?;COUNT?", "0,\"No error\";0"},
        {"SYST:VERS?", "1999.0"},
        {"*ESE 36;*ESE?;*SRE 32;*SRE?;*STB?", "36;32;0"},
        {"PLL:ENC?", "ASC"},
    };
    Bench b;
    for (const AnswerRow& row : rows) {
        EXPECT_EQ(b.send(row.message), row.answer) << row.message;
        EXPECT_TRUE(b.session.queue().empty()) << row.message << ": " << b.session.queue().front().code;
    }
}

TEST(Scpi, ReadAnswersTheTwelveWords) {
    Bench b;
    // Profile 4 is first given settings, so the read below has a written profile to answer for.
    b.send("PLL:PROF 4;:FREQ 2450.7 MHZ");
    const std::optional<std::string> words = b.send("PLL:REG:READ? 4");
    ASSERT_TRUE(words);
    EXPECT_EQ(words->substr(0, 12), "\"R00=000002,");
    EXPECT_NE(words->find("R08=84"), std::string::npos);
    // One '=' for each of the twelve register words, quoted and separated by commas.
    EXPECT_EQ(std::count(words->begin(), words->end(), '='), 12);
}

struct BadRow {
    std::string message;
    int code;
};

// Bad messages: each is refused with its code, answers nothing and sends nothing, not even the settings
// of its good units.
const BadRow kBad[] = {
    {"FREQ", scpi::kMissingParameter},
    {"FREQ 1,2", scpi::kParameterNotAllowed},
    {"OUTP? 1", scpi::kParameterNotAllowed},
    {"FROG 1", scpi::kUndefinedHeader},
    {"*IDN", scpi::kUndefinedHeader},
    {"PLL:ACT?", scpi::kUndefinedHeader},
    {"SWE:TIME 1MS;FREQ 2GHZ", scpi::kUndefinedHeader},  // FREQ continues in SWEep
    {"FREQ 1 S", scpi::kInvalidSuffix},
    {"FREQ 1 FOO", scpi::kInvalidSuffix},
    {"SWE:TIME 5 HZ", scpi::kInvalidSuffix},
    {"PLL:PROF 3 MHZ", scpi::kInvalidSuffix},
    {"FREQ ON", scpi::kDataTypeError},
    {"FREQ \"1\"", scpi::kDataTypeError},
    {"PLL:DSM SDM3", scpi::kDataTypeError},
    {"FREQ -5 MHZ", scpi::kDataOutOfRange},
    {"FREQ 0", scpi::kDataOutOfRange},
    {"FREQ 1E999999999", scpi::kDataOutOfRange},
    {"FREQ 99999999 MHZ", scpi::kDataOutOfRange},  // the press refuses N beyond sixteen bits
    {"PLL:FPD 0.0 HZ", scpi::kDataOutOfRange},
    {"PLL:PROF 32", scpi::kDataOutOfRange},
    {"PLL:REG:WRIT 5,\"R09=914000\"", scpi::kDataOutOfRange},
    {"PLL:DSM \"Дробный - SDM9\"", scpi::kIllegalParameterValue},
    {"PLL:ICP 9", scpi::kIllegalParameterValue},
    {"OUTP 2", scpi::kIllegalParameterValue},
    {"FREQ:MODE RAMP", scpi::kIllegalParameterValue},
    {"PLL:REG:WRIT 5,\"R02=5003C\"", scpi::kIllegalParameterValue},
    {"PLL:REG:WRIT 5,\"R02\"", scpi::kIllegalParameterValue},
    {"FREQ 1\x01", scpi::kSyntaxError},
    {std::string("FREQ 1\0", 7), scpi::kSyntaxError},
    {"\xff\xfe\x80", scpi::kSyntaxError},
    {"FREQ 'abc", scpi::kSyntaxError},
    {"FREQ 1..2", scpi::kSyntaxError},
    {"FREQ 2 GHZ;:FROG", scpi::kUndefinedHeader},
    {"OUTP:STAT OFF;FREQ 1 GHZ", scpi::kUndefinedHeader},  // FREQ continues in OUTPut
    {"*IDN?;FROG", scpi::kUndefinedHeader},
};

class Bad : public testing::TestWithParam<BadRow> {};

// A refused message answers nothing and queues its code first. The initial start frequency 3.6E+09
// and profile 0 read back afterwards, so none of its settings stuck.
TEST_P(Bad, IsRefusedWithItsCodeAndSendsNothing) {
    Bench b;
    EXPECT_EQ(b.send(GetParam().message), std::nullopt);
    ASSERT_FALSE(b.session.queue().empty());
    EXPECT_EQ(b.session.queue().front().code, GetParam().code) << b.session.queue().front().detail;
    EXPECT_TRUE(b.sent().empty());
    // The settings stay as they were.
    EXPECT_EQ(b.send("FREQ:STAR?;:PLL:PROF?"), "3.6E+09;0");
}
// Messages hold spaces, quotes, control bytes and Cyrillic, which a test name cannot hold, so only
// ASCII letters and digits are kept. The row index keeps names unique: "FREQ \"1\"" and "FREQ
// 1\x01" both reduce to FREQ1.
INSTANTIATE_TEST_SUITE_P(Scpi, Bad, testing::ValuesIn(kBad), [](const auto& info) {
    // The row's number and its printable letters and digits, as a test name may hold them.
    std::string name = "Row" + std::to_string(info.index) + "_";
    for (char c : info.param.message) {
        // The bytes of multibyte UTF-8 letters fall outside these ranges and are dropped.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
    }
    return name;
});

TEST(Scpi, EveryRefusedUnitIsQueuedAndTheQueueIsBounded) {
    Bench b;
    // Each of the three units is refused on its own, oldest first: FROG with -113, a bare FREQ
    // with -109 and OUTP 2 with -224.
    b.send("FROG;FREQ;OUTP 2");
    EXPECT_EQ(b.codes(), (std::vector<int>{-113, -109, -224}));
    // 48 is 32 plus 16, one bit for each error class. Reading *ESR? clears it, so the next read is
    // 0.
    EXPECT_EQ(b.send("*ESR?"), "48");  // command error and execution error
    EXPECT_EQ(b.send("*ESR?"), "0");
    for (int i = 0; i < 30; ++i) b.send("FROG");
    // Thirty more errors fill the queue to its bound, and the last entry becomes the overflow code
    // instead of another -113.
    ASSERT_EQ(b.session.queue().size(), scpi::Session::kQueueSize);
    EXPECT_EQ(b.session.queue().back().code, scpi::kQueueOverflow);
    EXPECT_EQ(b.send("SYST:ERR?"), "-113,\"Undefined header;FROG\"");
    // Reading one error from the full queue leaves 15. *STB? shows 4 while errors remain queued,
    // and *CLS empties the queue.
    EXPECT_EQ(b.send("SYST:ERR:COUN?;*STB?"), "15;4");
    EXPECT_EQ(b.send("*CLS;SYST:ERR:COUN?"), "0");
}

TEST(Scpi, TheOperationsRefusalIsTheDeviceDependentTextInAscii) {
    Bench b;
    b.send("PLL:PROF 32");
    const std::string ascii = *b.send("SYST:ERR?");
    // rfind with position 0 checks for a prefix.
    EXPECT_EQ(ascii.rfind("-222,\"Data out of range;", 0), 0u) << ascii;
    EXPECT_TRUE(std::all_of(ascii.begin(), ascii.end(), [](char c) { return c > 0 && c < 0x7F; })) << ascii;
    EXPECT_NE(ascii.find("\\u041D"), std::string::npos) << ascii;  // «Н» of «Номер»
    // A client that reads UTF-8 asks for it.
    b.send("PLL:ENC UTF8");
    b.send("PLL:PROF 32");
    const std::string utf8 = *b.send("SYST:ERR?");
    // With UTF8 chosen, the detail after the standard text is the operations layer's own refusal
    // text, unchanged.
    EXPECT_EQ(utf8, "-222,\"Data out of range;" + ops::parseProfileArgument("32").error + "\"");
}

// Both sessions share one instrument. The frequency b writes is what other reads, but b's FROG
// error is queued only in b.
TEST(Scpi, SessionsShareTheSettingsButNotTheQueue) {
    Bench b;
    scpi::Session other(b.instrument, "other");
    b.send("FREQ 2 GHZ;FROG");
    b.send("FREQ 2 GHZ");
    EXPECT_EQ(other.message("FREQ:STAR?;:SYST:ERR:COUN?"), "2.0E+09;0");
    EXPECT_EQ(b.send("SYST:ERR:COUN?"), "1");
}

TEST(Scpi, BoardErrors) {
    Bench b;
    std::vector<std::string> log;
    b.instrument.log = [&](const std::string& line) { log.push_back(line); };
    b.sim.setPresent(false);
    // With no board present, the write fails and queues -241, yet *OPC? and *TST? still answer 1
    // each.
    EXPECT_EQ(b.send("FREQ 2 GHZ;*OPC?;*TST?"), "1;1");
    EXPECT_EQ(b.codes(), (std::vector<int>{scpi::kHardwareMissing}));
    // Not written, so not in force.
    EXPECT_EQ(b.send("FREQ:STAR?"), "3.6E+09");
    b.sim.setPresent(true);
    // Emptying the queue here lets codes() below see only the write failure.
    b.session.clear();
    b.sim.failWrite(2, boardlink::SimulatedBoard::kFailStatus, 0);
    b.send("FREQ 2 GHZ;:OUTP OFF");
    EXPECT_EQ(b.codes(), (std::vector<int>{scpi::kHardwareError}));
    // The detail gives how many of the write's 11 packets went out before the failure.
    EXPECT_NE(b.session.queue().front().detail.find("Отправлено 2 из 11 пакетов."), std::string::npos)
        << b.session.queue().front().detail;
    // The power request after the failed write is not sent.
    EXPECT_EQ(b.sent().size(), 2u);
    // One log line for each board error, each prefixed by the session's name.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("test: -241 Hardware missing: ", 0), 0u) << log[0];
    // The next message gets a fresh link.
    b.send("PLL:WRIT");
    EXPECT_EQ(b.sent(), pllCtlPackets({"write"}));
}

// Lines end only at LF. A CR stays in the line, and a line split over several feeds is joined.
// Past kMaxLine bytes the line is dropped up to its LF and reported once, so "tail" goes with it
// and the next line arrives whole.
TEST(ScpiLineInput, SplitsLinesAndDropsTheOverlongOnes) {
    scpi::LineInput input;
    std::vector<std::string> lines;
    int overruns = 0;
    auto feed = [&](std::string_view bytes) {
        input.feed(
            bytes, [&](std::string_view l) { lines.emplace_back(l); }, [&] { ++overruns; });
    };
    feed("*ID");
    EXPECT_TRUE(input.partial());
    feed("N?\r\nFREQ 1;");
    feed("*OPC?\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"*IDN?\r", "FREQ 1;*OPC?"}));
    EXPECT_FALSE(input.partial());
    lines.clear();
    feed(std::string(scpi::LineInput::kMaxLine, 'A') + "\n");  // exactly the bound: kept
    ASSERT_EQ(lines.size(), 1u);
    lines.clear();
    const std::string chunk(1000, 'B');
    for (std::size_t i = 0; i < 70; ++i) feed(chunk);  // past the bound: dropped, reported once
    feed("tail\n*IDN?\n");
    EXPECT_EQ(overruns, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"*IDN?"}));
}

// shift is a power-of-ten move, and plain is written with a comma as the decimal mark.
struct DecimalRow {
    std::string typed;
    long shift;
    std::string plain, nr3;
};

// "2450700000" shifted by -6 gives 2450.7, so plain is "2450,7" and nr3 is "2.4507E+03". "12e-3"
// shifted by 6 gives 12000. For "-7", plain drops the sign and nr3 keeps it.
TEST(ScpiDecimal, KeepsTheDigitsAsTyped) {
    const DecimalRow rows[] = {
        {"2450.7", 0, "2450,7", "2.4507E+03"},    {"2450700000", -6, "2450,7", "2.4507E+03"},
        {"2.4507E9", -6, "2450,7", "2.4507E+03"}, {"+.5", 0, "0,5", "5.0E-01"},
        {"1", -6, "0,000001", "1.0E-06"},         {"0.000", 3, "0", "0.0E+00"},
        {"12e-3", 6, "12000", "1.2E+04"},         {"-7", 0, "7", "-7.0E+00"},
    };
    for (const DecimalRow& row : rows) {
        const auto d = scpi::Decimal::parse(row.typed);
        ASSERT_TRUE(d) << row.typed;
        EXPECT_EQ(d->shifted(row.shift).plain(','), row.plain) << row.typed;
        EXPECT_EQ(d->shifted(row.shift).nr3(), row.nr3) << row.typed;
    }
    // Refused inputs: empty text, a lone dot, an exponent without digits, two dots, no mantissa, a
    // doubled sign and a trailing letter.
    for (const char* bad : {"", ".", "1e", "1.2.3", "e5", "--1", "1x"})
        EXPECT_FALSE(scpi::Decimal::parse(bad)) << bad;
}

}  // namespace
