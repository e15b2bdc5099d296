// pll-ctl as a whole process: its exit codes, what it prints, and what reached the USB library. Runs
// the built program with --simulate, or without it on tests/link/fault_lib's libSiUSBXp.so, whose
// PLL_FAKE_USB setting injects the fault and whose log shows every library call.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Result {
    int code = -1;
    std::string out, err;
};

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

/// The three files a test works with: a profile file or two, the fake library's log and its state.
class PllCtl : public ::testing::Test {
  protected:
    void SetUp() override {
        static std::atomic<int> n{0};
        dir = fs::temp_directory_path() /
              ("pll-ctl-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    /// Runs pll-ctl with `args`. With `fakeUsb` given, the fault library stands in for the vendor's,
    /// configured with it (plus this test's log; "" is a healthy board); otherwise no USB library can be
    /// found at all.
    Result run(const std::vector<std::string>& args,
               const std::optional<std::string>& fakeUsb = std::nullopt) {
        std::string command = "LD_LIBRARY_PATH=" + shellQuoted(fakeUsb ? FAULT_USB_DIR : dir.string());
        if (fakeUsb) command += " PLL_FAKE_USB=" + shellQuoted(*fakeUsb + ",log=" + logPath().string());
        command += " " + shellQuoted(PLL_CTL_PATH);
        for (const std::string& a : args) command += " " + shellQuoted(a);
        command += " >" + shellQuoted((dir / "out").string()) + " 2>" + shellQuoted((dir / "err").string());
        const int status = std::system(command.c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readAll(dir / "out");
        r.err = readAll(dir / "err");
        return r;
    }

    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }

    fs::path logPath() const { return dir / "usb.log"; }
    /// The library calls the fault library saw, one per line.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream in(logPath());
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    int writesLogged() const {
        int n = 0;
        for (const auto& l : calls()) n += l.rfind("Write ", 0) == 0;
        return n;
    }

    fs::path dir;
};

std::string profiles(const std::string& list) {
    return R"({"format": "pll5712-profiles", "version": 1, "profiles": [)" + list + "]}";
}

/// Three profiles: a fixed plan (11 words), an LFM plan with other list items (11 words) and raw
/// words with the profile's own R07 (1 + 2 words).
const std::string kThreeProfiles = profiles(R"(
  {"profile": 0, "plan": {"fout": "2450,7"}},
  {"profile": 3, "plan": {"mode": "lfm", "fout": 3600, "step": "250", "dsm": "Дробный - SDM1", "trig": 0}},
  {"profile": 31, "registers": {"R00": "000004", "R02": "200050", "R07": "77C001"}})");

TEST_F(PllCtl, ApplyDumpApplyVerifyRoundTrip) {
    const std::string state = "state=" + (dir / "board").string();
    const fs::path file = write("three.json", kThreeProfiles);
    const Result applied = run({"apply", file.string()}, state);
    ASSERT_EQ(applied.code, 0) << applied.err;
    EXPECT_NE(applied.out.find("Профиль 03: записан, слов: 11"), std::string::npos) << applied.out;
    // Not a terminal: no progress lines.
    EXPECT_EQ(applied.err, "");

    // Another process, the same board: the dump holds what the plans computed.
    const fs::path dumped = dir / "dumped.json";
    const Result d = run({"--json", "dump", "-o", dumped.string()}, state);
    ASSERT_EQ(d.code, 0) << d.err;
    EXPECT_EQ(Json::parse(d.out)["profiles"].size(), 32u);
    const Json saved = Json::parse(readAll(dumped));
    EXPECT_EQ(saved["format"], "pll5712-profiles");
    EXPECT_EQ(saved["profiles"][0]["registers"]["R02"], "200062");
    EXPECT_EQ(saved["profiles"][0]["registers"]["R04"], "40072B");
    EXPECT_EQ(saved["profiles"][3]["registers"]["R08"], "810648");
    EXPECT_EQ(saved["profiles"][31]["registers"]["R00"], "000004");
    EXPECT_FALSE(saved["profiles"][31]["registers"].contains("R07"));
    EXPECT_FALSE(saved["profiles"][31]["registers"].contains("R09"));

    // The dump applies and verifies on a fresh board: no register differs.
    fs::remove(logPath());
    const Result verified = run({"apply", dumped.string(), "--verify"}, "");
    EXPECT_EQ(verified.code, 0) << verified.out << verified.err;
    EXPECT_NE(verified.out.find("все записанные регистры совпадают"), std::string::npos) << verified.out;
    // One open and one presence check for the whole file.
    int opens = 0, enumerations = 0;
    for (const auto& c : calls()) {
        opens += c == "Open";
        enumerations += c == "GetNumDevices";
    }
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(enumerations, 1);

    // The README's round trip on the simulated board, which starts fresh in each process.
    const fs::path simDump = dir / "sim.json";
    ASSERT_EQ(run({"--simulate", "dump", "-o", simDump.string()}).code, 0);
    EXPECT_EQ(run({"--simulate", "apply", simDump.string(), "--verify"}).code, 0);
}

struct BadFile {
    const char* name;
    std::string text;
    const char* message;  ///< a part of the message
};

TEST_F(PllCtl, EveryKindOfBadFileIsRefusedWithNothingSent) {
    const std::string good = R"({"profile": 0, "plan": {}})";
    const BadFile cases[] = {
        {"syntax", "{\"format\": \"pll5712-profiles\",\n  \"version\": 1,\n  \"profiles\": [}\n",
         "в строке 3, столбце 16"},
        {"not a profile file", R"({"format": "other", "version": 1, "profiles": []})", "«format»"},
        {"newer version", R"({"format": "pll5712-profiles", "version": 2, "profiles": []})", "Версия"},
        {"unknown top key",
         R"({"format": "pll5712-profiles", "version": 1, "profile": [], "profiles": [{}]})",
         "неизвестный ключ «profile»"},
        {"unknown profile key", profiles(R"({"profile": 1, "plan": {}, "note": "x"})"),
         "неизвестный ключ «note»"},
        {"unknown plan key", profiles(R"({"profile": 1, "plan": {"fuot": "3600"}})"), "«fuot»"},
        {"repeated key", profiles(R"({"profile": 1, "registers": {"R00": "000001", "R00": "000002"}})"),
         "«R00» повторяется"},
        {"profile 32", profiles(R"({"profile": 32, "plan": {}})"), "от 0 до 31"},
        {"profile -1", profiles(R"({"profile": -1, "plan": {}})"), "от 0 до 31"},
        // 2^32 would be profile 0 if it were narrowed to an int.
        {"profile 2^32", profiles(R"({"profile": 4294967296, "plan": {}})"), "от 0 до 31"},
        {"number beyond a double", profiles(R"({"profile": 1, "plan": {"fout": 1e400}})"), "слишком большое"},
        {"profile twice", profiles(good + "," + good), "указан дважды"},
        {"five digits", profiles(R"({"profile": 1, "registers": {"R08": "84468"}})"),
         "шесть шестнадцатеричных"},
        {"not hex", profiles(R"({"profile": 1, "registers": {"R08": "84468G"}})"), "шесть шестнадцатеричных"},
        {"address nibble", profiles(R"({"profile": 1, "registers": {"R08": "744680"}})"),
         "адреса 07, а не 08"},
        // 0F 04 .. is the DIRECT pin packet, not a word for R00.
        {"R00 the board reads as a command", profiles(R"({"profile": 1, "registers": {"R00": "040004"}})"),
         "команду 0F 04"},
        {"no such register", profiles(R"({"profile": 1, "registers": {"R0B": "B00000"}})"), "«R0B»"},
        {"R07 of another profile", profiles(R"({"profile": 1, "registers": {"R07": "700000"}})"),
         "свой профиль"},
        {"R09", profiles(R"({"profile": 1, "registers": {"R09": "904000"}})"), "R09"},
        {"undefined plan input", profiles(R"({"profile": 1, "plan": {"fpd": "0,0"}})"), "Частота ФД"},
        {"no list item", profiles(R"({"profile": 1, "plan": {"icp": "7 мА"}})"), "«Ток накачки»"},
        {"DIRECT", profiles(R"({"profile": 1, "plan": {"mode": "direct"}})"), "DIRECT"},
        {"plan and registers", profiles(R"({"profile": 1, "plan": {}, "registers": {"R00": "000001"}})"),
         "ровно один"},
        // The bad profile comes last: the whole file is checked before the first packet.
        {"last profile bad", profiles(good + R"(, {"profile": 2, "plan": {"fout": "99999999"}})"),
         "Профиль 02"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(logPath());
        const fs::path file = write("bad.json", c.text);
        const Result r = run({"apply", file.string(), "--verify"}, "");
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(calls(), std::vector<std::string>{}) << "the USB library was called";
    }
    const Result missing = run({"apply", (dir / "nowhere.json").string()}, "");
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(PllCtl, BoardAbsentOrNoLibraryExitsWithFour) {
    const fs::path file = write("three.json", kThreeProfiles);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"apply", file.string()}, {"write"}, {"read", "3"}, {"dump", "-o", (dir / "d.json").string()}}) {
        SCOPED_TRACE(args.front());
        const Result r = run(args, "absent");
        EXPECT_EQ(r.code, 4);
        EXPECT_NE(r.err.find("Устройство не найдено."), std::string::npos) << r.err;
        EXPECT_EQ(writesLogged(), 0);
    }
    EXPECT_FALSE(fs::exists(dir / "d.json"));

    const Result noLibrary = run({"activate", "5"});
    EXPECT_EQ(noLibrary.code, 4);
    EXPECT_NE(noLibrary.err.find("Не удалось загрузить библиотеку USB «libSiUSBXp.so»"), std::string::npos)
        << noLibrary.err;
}

TEST_F(PllCtl, TransferFailingMidApplyStopsThereAndSaysHowFarItGot) {
    const fs::path file = write("three.json", kThreeProfiles);
    // Writes 0..10 are profile 00, 11..21 profile 03: the fifth word of profile 03 fails, or the board
    // is gone by then (one presence check at the start, so it shows up as a failed write).
    for (const char* fault : {"fail-write=15", "vanish=19"}) {
        SCOPED_TRACE(fault);
        fs::remove(logPath());
        const Result r = run({"apply", file.string(), "--verify"}, fault);
        EXPECT_EQ(r.code, 3);
        EXPECT_NE(r.err.find("Ошибка записи в USB."), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("Профиль 00: записан, слов: 11."), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Профиль 03: записан не полностью: отправлено 4 из 11 слов."), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("Не записаны: 31."), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Не проверены: 00."), std::string::npos) << r.out;
        // After the failed write the link makes no call at all, not even a close.
        ASSERT_FALSE(calls().empty());
        EXPECT_EQ(calls().back().rfind("Write 0F ", 0), 0u) << calls().back();
    }
}

TEST_F(PllCtl, VerifyReportsTheRegisterTheBoardCorrupts) {
    const fs::path file = write("three.json", kThreeProfiles);
    const Result r = run({"apply", file.string(), "--verify"}, "corrupt=3:8:00FF00");
    EXPECT_EQ(r.code, 5);
    EXPECT_NE(r.out.find("Расхождение: профиль 03, R08: в файле 810648, считано 81F948."), std::string::npos)
        << r.out;
    const Result j = run({"--json", "apply", file.string(), "--verify"}, "corrupt=3:8:00FF00");
    EXPECT_EQ(j.code, 5);
    const Json report = Json::parse(j.out);
    EXPECT_EQ(report["status"], "differences");
    ASSERT_EQ(report["mismatches"].size(), 1u);
    EXPECT_EQ(report["mismatches"][0],
              Json({{"profile", 3}, {"register", "R08"}, {"expected", "810648"}, {"actual", "81F948"}}));
}

TEST_F(PllCtl, DumpNeverLeavesAHalfWrittenFile) {
    const fs::path target = write("saved.json", "old contents");
    // Read number 40 is in the fourth profile.
    const Result r = run({"dump", "-o", target.string()}, "fail-read=40");
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("Ошибка чтения USB."), std::string::npos) << r.err;
    EXPECT_EQ(readAll(target), "old contents");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    for (const std::string& n : names) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;

    fs::remove(logPath());
    const Result noFolder = run({"dump", "-o", (dir / "no" / "such" / "folder.json").string()}, "");
    EXPECT_EQ(noFolder.code, 2);
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

struct ExitCase {
    std::vector<std::string> args;
    int code;
    const char* text;  ///< a part of stdout (code 0) or stderr
};

TEST_F(PllCtl, ExitCodesAsDocumented) {
    const ExitCase cases[] = {
        {{"--help"}, 0, "Коды выхода"},
        {{"--simulate", "plan", "--help"}, 0, "0 «Целочисленный», 1 «Дробный - SDM1»"},
        {{"--simulate", "plan", "--fout", "2450,7"}, 0, "N = 98, FRAC = 1835"},
        {{"--simulate", "power", "off"}, 0, "отключено"},
        {{}, 1, "не указана команда"},
        {{"frobnicate"}, 1, "«frobnicate»"},
        {{"--simulate", "plan", "--fuot", "3600"}, 1, "--fuot"},
        {{"--simulate", "activate"}, 1, "Ошибка в командной строке"},
        {{"--simulate", "power", "half"}, 1, "Ошибка в командной строке"},
        {{"--simulate", "activate", "32"}, 2, "«Активный профиль»"},
        {{"--simulate", "write", "--fpd", "0,0"}, 2, "Частота ФД"},
        {{"--simulate", "write", "--dsm", "Дробный"}, 2, "«Режим работы ФАПЧ»"},
        {{"--simulate", "write", "--mode", "sweep"}, 2, "fixed, lfm или direct"},
        {{"--simulate", "write-regs", "3", "R08=744680"}, 2, "адреса 07, а не 08"},
        {{"--simulate", "write-regs", "3", "R08=84468"}, 2, "шесть"},
        {{"--simulate", "read", "32"}, 2, "от 0 до 31"},
        {{"--simulate", "dump", "--profiles", "0-40", "-o", "x.json"}, 2, "от 0 до 31"},
    };
    for (const ExitCase& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        const std::string& where = c.code == 0 ? r.out : r.err;
        EXPECT_NE(where.find(c.text), std::string::npos) << where;
        // A refused request sends nothing: with --simulate the trace would show it, and it is off here,
        // so the stdout of a refusal must be empty instead of a half report.
        if (c.code == 2) {
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST_F(PllCtl, RefusalsSendNothingEvenWithTheTraceOn) {
    const Result r = run({"--simulate", "--trace", "write", "--mode", "lfm", "--step", "0,0"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.find("TX"), std::string::npos) << r.err;
    const Result ok = run({"--simulate", "--trace", "write", "--mode", "lfm"});
    EXPECT_EQ(ok.code, 0);
    EXPECT_NE(ok.err.find("TX 0F 10 51 EB"), std::string::npos) << ok.err;
}

TEST_F(PllCtl, JsonForEveryCommandCarriesTheExitCode) {
    const fs::path file = write("three.json", kThreeProfiles);
    const std::vector<std::vector<std::string>> commands = {
        {"plan", "--mode", "lfm"},
        {"write", "--mode", "direct"},
        {"activate", "05"},
        {"power", "on"},
        {"external", "off"},
        {"read", "3"},
        {"write-regs", "3", "R00=000002", "R07=70C001"},
        {"dump", "--profiles", "0,3", "-o", (dir / "two.json").string()},
        {"apply", file.string(), "--verify"},
        {"activate", "40"},
        {"power"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        std::vector<std::string> full = {"--json"};
        full.insert(full.end(), args.begin(), args.end());
        const Result r = run(full, "");
        Json j;
        ASSERT_NO_THROW(j = Json::parse(r.out)) << r.out;
        EXPECT_EQ(j["exit_code"], r.code);
        EXPECT_TRUE(j["status"].is_string());
        EXPECT_TRUE(j["messages"].is_array());
    }
    const Json read = Json::parse(run({"--json", "read", "0"}, "").out);
    EXPECT_EQ(read["registers"]["R08"], "844680");
    EXPECT_EQ(read["registers"].size(), 12u);
    const Json plan = Json::parse(run({"--json", "plan", "--fout", "2450.7"}).out);
    EXPECT_EQ(plan["plan"]["N"], 98);
    EXPECT_EQ(plan["plan"]["frac"], 1835);
    EXPECT_NEAR(plan["plan"]["fout_error_hz"].get<double>(), 7.6295, 1e-3);
}

}  // namespace
