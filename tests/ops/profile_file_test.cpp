// Profile files: the model a file gives, its round trip through text, and apply and dump over one
// connection on the simulated board, with the faults that stop them part-way.
#include "ops/profile_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/recording_notice.h"
#include "link/simulated_board.h"
#include "ops/batch.h"
#include "ops/output_file.h"

namespace {

using boardlink::SimulatedBoard;
using boardlink::UsbOp;
using ops::Status;

/// The simulated board, except that read-backs of one register come back with some bits flipped.
class FlippingBoard final : public boardlink::UsbLibrary {
  public:
    SimulatedBoard board{boardlink::CallRecord::On};
    std::uint8_t address = 0xFF;  ///< the register whose replies are flipped
    std::uint32_t mask = 0;

    boardlink::UsbCallStatus GetNumDevices(std::uint32_t* n) override { return board.GetNumDevices(n); }
    boardlink::UsbCallStatus GetProductString(std::uint32_t i, char* b, std::uint32_t o) override {
        return board.GetProductString(i, b, o);
    }
    boardlink::UsbCallStatus SetTimeouts(std::uint32_t r, std::uint32_t w) override {
        return board.SetTimeouts(r, w);
    }
    boardlink::UsbCallStatus Open(std::uint32_t d, boardlink::UsbHandle* h) override {
        return board.Open(d, h);
    }
    boardlink::UsbCallStatus Write(boardlink::UsbHandle h, const std::uint8_t* b, std::uint32_t c,
                                   std::uint32_t* w, void* o) override {
        if (c == 16 && b[0] == 0x8F) requested_ = b[3];
        return board.Write(h, b, c, w, o);
    }
    boardlink::UsbCallStatus Read(boardlink::UsbHandle h, std::uint8_t* b, std::uint32_t c, std::uint32_t* r,
                                  void* o) override {
        const boardlink::UsbCallStatus s = board.Read(h, b, c, r, o);
        if (s == 0 && requested_ == address) {
            b[1] ^= static_cast<std::uint8_t>(mask >> 16);
            b[2] ^= static_cast<std::uint8_t>(mask >> 8);
            b[3] ^= static_cast<std::uint8_t>(mask);
        }
        return s;
    }
    boardlink::UsbCallStatus Close(boardlink::UsbHandle h) override { return board.Close(h); }

  private:
    std::uint8_t requested_ = 0xFF;
};

struct ProfileFileTest : ::testing::Test {
    FlippingBoard usb;
    SimulatedBoard& board = usb.board;
    boardlink::RecordingMessageSink messages;
    boardlink::RecordingProgramEnd programEnd;
    boardlink::BoardLink link{usb, messages, programEnd};
    ops::Operations operations{link, messages};

    int countOf(UsbOp op) const {
        int n = 0;
        for (const auto& c : board.calls()) n += c.op == op;
        return n;
    }
};

ops::ProfileFile parsed(const std::string& json) {
    const ops::ParsedFile f = ops::parseProfileFile(json);
    EXPECT_TRUE(f.ok()) << f.error;
    return f.ok() ? *f.file : ops::ProfileFile{};
}

std::string fileOf(const std::string& profiles) {
    return R"({"format": "pll5712-profiles", "version": 1, "profiles": [)" + profiles + "]}";
}

TEST_F(ProfileFileTest, AFileGivesOneCanonicalModelThatRoundTrips) {
    const std::string text = fileOf(R"(
        {"profile": 4, "comment": "bench A", "plan": {"dsm": 1, "fout": 2450.7, "out": "'0'", "pdp": "+"}},
        {"profile": 31, "registers": {"R0a": "x"}})");
    EXPECT_FALSE(ops::parseProfileFile(text).ok());  // "R0a" is no register name

    const ops::ProfileFile f = parsed(fileOf(R"(
        {"profile": 4, "comment": "bench A", "plan": {"pdp": "+", "fout": 2450.7, "dsm": 1, "out": "'0'"}},
        {"profile": 31, "registers": {"R08": "844680", "R07": "77c001"}})"));
    ASSERT_EQ(f.profiles.size(), 2u);
    const ops::ProfileEntry& plan = f.profiles[0];
    EXPECT_TRUE(plan.isPlan);
    EXPECT_EQ(plan.comment, "bench A");
    // In the inputs' own order, numbers as digits, list positions as the items' texts.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"fout", "2450.7"}, {"dsm", "Дробный - SDM1"}, {"pdp", "+"}, {"out", "'0'"}};
    EXPECT_EQ(plan.plan, texts);
    EXPECT_EQ(f.profiles[1].registers.at(0x7), 0x77C001u);

    const std::string written = ops::serializeProfileFile(f);
    EXPECT_EQ(parsed(written), f);
    EXPECT_EQ(ops::serializeProfileFile(parsed(written)), written);
    EXPECT_NE(written.find("\"R07\": \"77C001\""), std::string::npos) << written;
}

TEST_F(ProfileFileTest, ApplyWritesEveryProfileOverOneConnectionAndVerifies) {
    const ops::ProfileFile f = parsed(fileOf(R"(
        {"profile": 4, "plan": {"fout": "2450,7"}},
        {"profile": 9, "plan": {"mode": "lfm", "trig": "Внешний запуск"}},
        {"profile": 31, "registers": {"R00": "000004", "R07": "77C001", "R08": "844680"}})"));
    const ops::ApplyResult r = ops::apply(f, operations, {.verify = true, .progress = {}});
    ASSERT_EQ(r.outcome.status, Status::Done) << r.outcome.message;
    EXPECT_TRUE(r.verified);
    EXPECT_TRUE(r.mismatches.empty());
    EXPECT_TRUE(messages.messages.empty());

    EXPECT_EQ(board.word(4, 0x2), 0x200062u);
    EXPECT_EQ(board.word(9, 0x1), 0x1051EBu);
    EXPECT_EQ(board.word(31, 0x0), 0x000004u);
    // One open and one presence check for the whole file, and the connection closed at the end.
    EXPECT_EQ(countOf(UsbOp::Open), 1);
    EXPECT_EQ(countOf(UsbOp::GetNumDevices), 1);
    EXPECT_FALSE(board.isOpen());

    // The raw R07 is the write-profile word itself: sent once, first, with its trigger bit; the
    // read-back selects the profile with the same trigger, so the profile keeps it.
    const auto packets = board.packets();
    const auto raw = std::find_if(packets.begin(), packets.end(), [](const auto& p) { return p[1] == 0x77; });
    ASSERT_NE(raw, packets.end());
    EXPECT_EQ((*raw)[3], 0x01);
    EXPECT_EQ((*(raw + 1))[1], 0x00);  // then R00
    EXPECT_EQ(board.word(31, 0x7), 0x77C001u);
    EXPECT_EQ(board.word(9, 0x7) & 1u, 1u);
    // Three profiles written (11, 11, 3 words) and read back (2 selection words each), all of the file.
    EXPECT_EQ(r.packets, 11 + 11 + 3 + 3 * 2);
    EXPECT_EQ(r.outcome.sent, r.packets);
    EXPECT_EQ(r.outcome.total, r.packets);
    for (const ops::ProfileOutcome& p : r.profiles) EXPECT_TRUE(p.complete) << p.profile;
}

TEST_F(ProfileFileTest, RawWordsGoOutInTheMapsOrderWhateverOrderTheFileGivesThem) {
    // All ten data registers, given backwards: R07 first, then the map's order, R00 to R0C by twos, then
    // the odd ones.
    const ops::ProfileFile f = parsed(fileOf(R"({"profile": 6, "registers": {
        "R0C": "C00015", "R0A": "A0FF38", "R08": "844680", "R06": "60FFFF", "R05": "500000",
        "R04": "400000", "R03": "300000", "R02": "200090", "R01": "100000", "R00": "000000"}})"));
    const ops::ApplyResult r = ops::apply(f, operations);
    ASSERT_EQ(r.outcome.status, Status::Done) << r.outcome.message;
    std::vector<int> addresses;
    for (const auto& p : board.packets()) addresses.push_back(p[1] >> 4);
    EXPECT_EQ(addresses, (std::vector<int>{0x7, 0x0, 0x2, 0x4, 0x6, 0x8, 0xA, 0xC, 0x1, 0x3, 0x5}));
}

TEST_F(ProfileFileTest, VerifyNamesEveryRegisterThatReadsBackDifferent) {
    usb.address = 0x8;
    usb.mask = 0x000040;
    const ops::ProfileFile f = parsed(fileOf(R"(
        {"profile": 2, "plan": {}}, {"profile": 5, "registers": {"R08": "844680", "R00": "000003"}})"));
    const ops::ApplyResult r = ops::apply(f, operations, {.verify = true, .progress = {}});
    EXPECT_EQ(r.outcome.status, Status::Done);
    const std::vector<ops::Mismatch> expected = {{2, 0x8, 0x840648, 0x840608}, {5, 0x8, 0x844680, 0x8446C0}};
    EXPECT_EQ(r.mismatches, expected);
}

TEST_F(ProfileFileTest, AFailedTransferStopsTheFileWhereItHappened) {
    // Write 14 is the fourth word of the second profile.
    board.failWrite(14, SimulatedBoard::kFailStatus, 0);
    const ops::ProfileFile f = parsed(fileOf(R"({"profile": 0, "plan": {}}, {"profile": 1, "plan": {}},
                                                {"profile": 2, "plan": {}})"));
    const ops::ApplyResult r = ops::apply(f, operations, {.verify = true, .progress = {}});
    EXPECT_EQ(r.outcome.status, Status::BoardError);
    ASSERT_EQ(r.profiles.size(), 3u);
    EXPECT_EQ(r.profiles[0].write.status, Status::Done);
    EXPECT_EQ(r.profiles[1].write.status, Status::BoardError);
    EXPECT_EQ(r.profiles[1].write.sent, 3);
    EXPECT_EQ(r.profiles[1].write.total, 11);
    EXPECT_FALSE(r.profiles[2].attempted);
    EXPECT_FALSE(r.verified);
    // The batch's count is the file's: 11 + 3 of three profiles of 11 words, each read back with 2.
    EXPECT_EQ(r.outcome.sent, 14);
    EXPECT_EQ(r.outcome.total, 3 * (11 + 2));
    for (const ops::ProfileOutcome& p : r.profiles) EXPECT_FALSE(p.complete) << p.profile;
    EXPECT_EQ(programEnd.exitCodes, std::vector<int>{3});
    // Nothing after the failed write: no close either.
    EXPECT_EQ(board.calls().back().op, UsbOp::Write);
}

TEST_F(ProfileFileTest, NoBoardAndBadFilesSendNothing) {
    const ops::ProfileFile f = parsed(fileOf(R"({"profile": 0, "plan": {}})"));
    board.setPresent(false);
    const ops::ApplyResult absent = ops::apply(f, operations);
    EXPECT_EQ(absent.outcome.status, Status::BoardAbsent);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Устройство не найдено."});
    EXPECT_EQ(countOf(UsbOp::Write), 0);
    EXPECT_FALSE(absent.profiles[0].attempted);

    // A model assembled in code is checked the same way before anything is sent.
    board.setPresent(true);
    board.clearCalls();
    messages.messages.clear();
    ops::ProfileFile bad = f;
    bad.profiles.push_back({1, {}, {{0x9, 0x904000}}, false, {}});
    const ops::ApplyResult refused = ops::apply(bad, operations);
    EXPECT_EQ(refused.outcome.status, Status::Refused);
    EXPECT_NE(refused.outcome.message.find("R09"), std::string::npos) << refused.outcome.message;
    EXPECT_TRUE(board.calls().empty());
}

TEST_F(ProfileFileTest, DumpReadsTheDataRegistersAndLeavesTheSelectionWordsOut) {
    const std::vector<int> profiles = {3, 0};
    const ops::DumpResult d = ops::dump(profiles, operations);
    ASSERT_EQ(d.outcome.status, Status::Done);
    ASSERT_EQ(d.file.profiles.size(), 2u);
    EXPECT_EQ(d.file.profiles[0].profile, 3);
    const auto& regs = d.file.profiles[0].registers;
    EXPECT_EQ(regs.size(), 10u);
    EXPECT_FALSE(regs.count(0x7));
    EXPECT_FALSE(regs.count(0x9));
    EXPECT_EQ(regs.at(0xA), 0xA0FF38u);
    EXPECT_EQ(countOf(UsbOp::Open), 1);
    EXPECT_EQ(board.activeProfile(), 0);  // the last one read
    // What it wrote is a valid file.
    EXPECT_TRUE(ops::parseProfileFile(ops::serializeProfileFile(d.file)).ok());
}

TEST_F(ProfileFileTest, DumpStopsAtAReplyFromAnotherRegister) {
    usb.address = 0x4;
    usb.mask = 0x100000;  // the reply for R04 says R05
    const std::vector<int> profiles = {0, 1};
    const ops::DumpResult d = ops::dump(profiles, operations);
    EXPECT_EQ(d.outcome.status, Status::BoardError);
    EXPECT_NE(d.outcome.message.find("R04"), std::string::npos) << d.outcome.message;
    EXPECT_TRUE(d.file.profiles.empty());
    EXPECT_FALSE(board.isOpen());
}

TEST(ProfileList, RangesAndSingleNumbers) {
    EXPECT_EQ(ops::parseProfileList("0-31").profiles.size(), 32u);
    EXPECT_EQ(ops::parseProfileList("5").profiles, std::vector<int>{5});
    EXPECT_EQ(ops::parseProfileList("0, 3,8-10").profiles, (std::vector<int>{0, 3, 8, 9, 10}));
    for (const char* bad : {"", "32", "0-32", "5-3", "1,1", "a", "1,", "-1", "0--3"}) {
        EXPECT_FALSE(ops::parseProfileList(bad).ok()) << bad;
    }
}

TEST(WriteFileAtomically, ReplacesWholeOrLeavesAlone) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "pll-profile-file-test";
    fs::create_directories(dir);
    const fs::path target = dir / "p.json";
    std::ofstream(target) << "old";
    EXPECT_EQ(ops::writeFileAtomically(target, "new text"), "");
    std::stringstream s;
    s << std::ifstream(target).rdbuf();
    EXPECT_EQ(s.str(), "new text");
    EXPECT_FALSE(ops::writeFileAtomically(dir / "missing" / "p.json", "x").empty());
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

TEST(ParseProfileFile, OnlyWellFormedUtf8) {
    auto file = [](const std::string& comment) {
        return R"({"format": "pll5712-profiles", "version": 1, "comment": ")" + comment +
               R"(", "profiles": [{"profile": 0, "plan": {}}]})";
    };
    EXPECT_TRUE(ops::parseProfileFile(file("стенд \xF0\x9F\x93\x88 U+10FFFF \xF4\x8F\xBF\xBF")).ok());
    // The offset of the comment's first byte in the text.
    const std::size_t at = file("").find("\", \"profiles\"");
    const std::pair<const char*, const char*> bad[] = {
        {"\xC0\xAF", "C0"},          // an overlong "/"
        {"\xE0\x80\xAF", "E0"},      // overlong in three bytes
        {"\xED\xA0\x80", "ED"},      // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", "F4"},  // above U+10FFFF
        {"\xE2\x82", "E2"},          // cut short
        {"\x80", "80"},              // a continuation byte alone
        {"\xFF", "FF"},
    };
    for (const auto& [bytes, lead] : bad) {
        const ops::ParsedFile parsed = ops::parseProfileFile(file(bytes));
        EXPECT_FALSE(parsed.ok()) << lead;
        EXPECT_NE(parsed.error.find(std::string("байт ") + lead + " со смещением " + std::to_string(at)),
                  std::string::npos)
            << parsed.error;
    }
}

TEST(ParseProfileFile, NestingIsCountedBeforeParsing) {
    // The file itself is four levels deep; a value adds its own.
    auto nested = [](std::size_t levels) {
        return R"({"format": "pll5712-profiles", "version": 1, "profiles": [{"profile": 0, "plan": {"fout": )" +
               std::string(levels, '[') + std::string(levels, ']') + "}}]}";
    };
    const ops::ParsedFile deepest = ops::parseProfileFile(nested(ops::kMaxProfileFileDepth - 4));
    EXPECT_EQ(deepest.error.find("вложенность"), std::string::npos) << deepest.error;
    // Quoted as an excerpt of 40 characters.
    EXPECT_NE(deepest.error.find(std::string(40, '[') + "…"), std::string::npos) << deepest.error;
    const ops::ParsedFile tooDeep = ops::parseProfileFile(nested(ops::kMaxProfileFileDepth - 3));
    EXPECT_NE(tooDeep.error.find("вложенность глубже 64 уровней в строке 1, столбце " +
                                 std::to_string(nested(0).find("}}]}") + ops::kMaxProfileFileDepth - 4 + 1)),
              std::string::npos)
        << tooDeep.error;
    // Brackets inside texts are no nesting.
    const std::string brackets = R"({"format": "pll5712-profiles", "version": 1, "comment": ")" +
                                 std::string(100, '[') + R"(\"{", "profiles": [{"profile": 0, "plan": {}}]})";
    EXPECT_TRUE(ops::parseProfileFile(brackets).ok()) << ops::parseProfileFile(brackets).error;
}

}  // namespace
