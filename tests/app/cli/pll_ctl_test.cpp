// pll-ctl as a whole process: its exit codes, what it prints, and what reached the USB library. Runs
// the built program with --simulate, or without it on tests/link/fault_lib's libSiUSBXp.so, whose
// PLL_FAKE_USB setting injects the fault and whose log shows every library call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ops/bad_profile_files.h"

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
        return runShell(args, fakeUsb, {});
    }

    /// How a process is started beyond its arguments.
    struct Shell {
        std::string before;  ///< shell commands first, in the same subshell (a stack limit)
        std::string stdinFrom;
        std::string stdoutTo;  ///< instead of the test's own file
        std::string name = "out";
        std::string log;  ///< the fault library's log, instead of the test's own
    };
    /// run() with a shell around it; each process in this test's runtime folder, so its board lock is
    /// the test's own.
    std::string command(const std::vector<std::string>& args, const std::optional<std::string>& fakeUsb,
                        const Shell& shell) {
        std::string command = "(" + shell.before +
                              " LD_LIBRARY_PATH=" + shellQuoted(fakeUsb ? FAULT_USB_DIR : dir.string()) +
                              " XDG_RUNTIME_DIR=" + shellQuoted(dir.string());
        if (fakeUsb) {
            command += " PLL_FAKE_USB=" +
                       shellQuoted(*fakeUsb + ",log=" + (shell.log.empty() ? logPath().string() : shell.log));
        }
        command += " exec " + shellQuoted(PLL_CTL_PATH);
        for (const std::string& a : args) command += " " + shellQuoted(a);
        if (!shell.stdinFrom.empty()) command += " <" + shellQuoted(shell.stdinFrom);
        command += " >" + shellQuoted(shell.stdoutTo.empty() ? (dir / shell.name).string() : shell.stdoutTo) +
                   " 2>" + shellQuoted((dir / (shell.name + ".err")).string()) + ")";
        return command;
    }
    Result runShell(const std::vector<std::string>& args, const std::optional<std::string>& fakeUsb,
                    const Shell& shell) {
        const int status = std::system(command(args, fakeUsb, shell).c_str());
        return collect(status, shell.name);
    }
    Result collect(int status, const std::string& name) {
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readAll(dir / name);
        r.err = readAll(dir / (name + ".err"));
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

using profiletest::profiles;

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

using profiletest::BadFile;

TEST_F(PllCtl, EveryKindOfBadFileIsRefusedWithNothingSent) {
    const std::vector<BadFile> cases = profiletest::badProfileFiles();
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
    // A path that begins with "/" is a path on Windows too, never an option in the slash style.
    for (const char* path : {"/nowhere.json", "/-x"}) {
        SCOPED_TRACE(path);
        const Result slash = run({"apply", path}, "");
        EXPECT_EQ(slash.code, 2) << slash.err;
        EXPECT_NE(slash.err.find(std::string("«") + path + "»"), std::string::npos) << slash.err;
        EXPECT_EQ(slash.err.find("командной строке"), std::string::npos) << slash.err;
    }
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
        // The link's words as they stand: pll-ctl goes on to say how far it got, it does not close.
        EXPECT_NE(r.err.find("pll-ctl: Ошибка записи в USB. Записано  0 из  16 байтов. Отключите и включите "
                             "заново питание устройства.\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("закрывается"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("Профиль 00: записан, слов: 11."), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Профиль 03: записан не полностью: отправлено 4 из 11 слов."), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("Не записаны: 31."), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Не проверены: 00."), std::string::npos) << r.out;
        // After the failed write the link makes no call at all, not even a close.
        ASSERT_FALSE(calls().empty());
        EXPECT_EQ(calls().back().rfind("Write 0F ", 0), 0u) << calls().back();
    }
    // As JSON the count is the whole file's (11 + 11 + 3 words, and two selection words for each of the
    // three read-backs), and each profile says how far it got: none holds what the file says, checked.
    const Result r = run({"--json", "apply", file.string(), "--verify"}, "fail-write=15");
    const Json report = Json::parse(r.out);
    EXPECT_EQ(report["sent"], 15);
    EXPECT_EQ(report["total"], 31);
    const Json expected = Json::parse(R"([
        {"profile": 0, "write": "done", "sent": 11, "total": 11, "read": null, "complete": false},
        {"profile": 3, "write": "board-error", "sent": 4, "total": 11, "read": null, "complete": false},
        {"profile": 31, "write": "not-attempted", "sent": 0, "total": 0, "read": null, "complete": false}])");
    EXPECT_EQ(report["profiles"], expected) << r.out;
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
        // A value is the command's to refuse (2), like a list item; only a missing or unknown argument is a
        // usage error (1).
        {{"--simulate", "power", "half"}, 2, "Состояние «half»: нужно on или off."},
        {{"--simulate", "power", "ON"}, 2, "нужно on или off"},
        {{"--simulate", "write", "--mode", "LFM"}, 2, "fixed, lfm или direct"},
        {{"--simulate", "activate", "32"}, 2, "Номер профиля «32»: нужно целое число от 0 до 31."},
        {{"--simulate", "activate", " 5"}, 0, "Профиль 05 включён."},
        {{"--simulate", "activate", "00031"}, 0, "Профиль 31 включён."},
        {{"--simulate", "read", " 5"}, 0, "R08 "},
        {{"--simulate", "write-regs", "00031", "R02=200090"}, 0, "Профиль 31: отправлено 2 из 2 слов."},
        {{"--simulate", "read", "5,0"}, 2, "Номер профиля «5,0»: нужно целое число от 0 до 31."},
        // Usage messages: in Russian, what was typed in the order typed, the command's own help named.
        {{"--simulate", "plan", "3", "--fuot", "5"},
         1,
         "лишние или неизвестные аргументы: 3 --fuot 5. Справка: pll-ctl plan --help"},
        {{"--simulate", "plan", "--fout"}, 1, "у --fout нет значения. Справка: pll-ctl plan --help"},
        {{"--simulate", "activate"},
         1,
         "не указан обязательный аргумент P. Справка: pll-ctl activate --help"},
        {{"frobnicate"}, 1, "Справка: pll-ctl --help"},
        // Word texts: exactly six hex digits; what apply refuses unless --raw.
        {{"--simulate", "write-regs", "3", "R00=10000000001"}, 2, "ровно шесть"},
        {{"--simulate", "write-regs", "3", "R08=8446800"}, 2, "ровно шесть"},
        {{"--simulate", "write-regs", "3", "R00=010000"}, 2, "команду 0F 01"},
        {{"--simulate", "write-regs", "3", "R09=908000"}, 2, "включило бы профиль 02"},
        {{"--simulate", "write-regs", "3", "R07=708000"}, 2, "направило бы слова в профиль 02"},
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

/// A profile file whose plan value is `value` nested `levels` deep in arrays.
std::string nested(int levels) {
    return profiles(R"({"profile": 1, "plan": {"fout": )" + std::string(levels, '[') + "1" +
                    std::string(levels, ']') + "}}");
}

struct HostileInput {
    const char* name;
    std::function<std::string(const fs::path& dir)> file;  ///< the FILE argument (made in `dir`)
    const char* message;                                   ///< a part of the message
    std::string stdinFrom = {};                            ///< for "-"
};

TEST_F(PllCtl, SpecialOversizedAndHostileInputsAreRefusedWithoutACrash) {
    auto made = [this](const char* name, std::string text) {
        return [this, name, text = std::move(text)](const fs::path&) { return write(name, text).string(); };
    };
    const std::string good = profiles(R"({"profile": 1, "plan": {"fout": "2450,7"}})");
    const HostileInput cases[] = {
        {"a folder", [](const fs::path& d) { return d.string(); }, "это папка"},
        {"a device that never ends", [](const fs::path&) { return std::string("/dev/zero"); },
         "не обычный файл"},
        {"no such file", [](const fs::path& d) { return (d / "nowhere.json").string(); },
         "нет такого файла или папки"},
        {"larger than the limit", made("big.json", std::string((16 << 20) + 1, ' ')), "больше 16 МиБ"},
        {"standard input that never ends", [](const fs::path&) { return std::string("-"); }, "больше 16 МиБ",
         "/dev/zero"},
        // Far deeper than any file; the value would be quoted by the refusal. Run with a 1 MB stack.
        {"nested 100000 deep", made("deep.json", nested(100000)), "вложенность глубже 64 уровней"},
        {"nested 60 deep and quoted", made("deep60.json", nested(60)), "[[[[[[[[[[[[[["},
        {"a megabyte version",
         made("version.json", R"({"format": "pll5712-profiles", "version": ")" + std::string(1 << 20, '9') +
                                  R"(", "profiles": []})"),
         "Версия файла профилей 9999"},
        {"not UTF-8", made("latin1.json", "{\"comment\": \"\xE9t\xE9\"}"),
         "не в UTF-8: байт E9 со смещением 13 (в строке 1, столбце 14)"},
        // The byte order mark is not a column: the error is at the 3rd character after it.
        {"a byte order mark", made("bom.json", "\xEF\xBB\xBF{]"), "в строке 1, столбце 2"},
    };
    for (const HostileInput& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(logPath());
        const std::string file = c.file(dir);
        const Result r = runShell({"--json", "apply", file, "--verify"}, "",
                                  {"ulimit -s 1024;", c.stdinFrom, "", "out", ""});
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 400);
        // A quoted value is an excerpt, not the file.
        EXPECT_LT(r.err.size(), 600u);
        Json j;
        ASSERT_NO_THROW(j = Json::parse(r.out)) << r.out.substr(0, 400);
        EXPECT_EQ(j["exit_code"], 2);
        EXPECT_EQ(calls(), std::vector<std::string>{});
    }
    // The same checks let a good file through, from a file or from standard input.
    const fs::path goodFile = write("good.json", good);
    EXPECT_EQ(run({"apply", goodFile.string()}, "").code, 0);
    const Result fromStdin =
        runShell({"apply", "-", "--verify"}, "", {"", goodFile.string(), "", "stdin", ""});
    EXPECT_EQ(fromStdin.code, 0) << fromStdin.err;
    EXPECT_NE(fromStdin.out.find("все записанные регистры совпадают"), std::string::npos) << fromStdin.out;

    if (::geteuid() != 0) {
        const fs::path locked = write("locked.json", good);
        fs::permissions(locked, fs::perms::none);
        const Result r = run({"apply", locked.string()}, "");
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("нет прав доступа"), std::string::npos) << r.err;
    }
}

TEST_F(PllCtl, NumbersForScriptsArePlainDecimalsOrRefused) {
    struct NumberCase {
        std::string option, value;
        const char* problem;
    };
    const char* notPlain = "нужно десятичное число";
    const NumberCase cases[] = {
        {"fout", "2,450.7", "больше одного десятичного разделителя"},
        {"fout", "1e3", notPlain},
        {"fout", "2.45e3", notPlain},
        {"fout", "NaN", notPlain},
        {"fout", "inf", notPlain},
        {"fout", "", "значение пустое"},
        {"fout", "0", "больше нуля"},
        {"fout", "-2450", notPlain},
        {"fout", "3 600,5 МГц", notPlain},
        {"fref", "1e-9", notPlain},
        {"fpd", "0,0", "больше нуля"},
        {"step", "0x10", notPlain},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.option + " " + c.value);
        // pll-ctl: the option is named first, then the window's label.
        for (const char* command : {"plan", "write"}) {
            fs::remove(logPath());
            const Result r = run({command, "--mode", "lfm", "--" + c.option, c.value}, "");
            EXPECT_EQ(r.code, 2) << command << ": " << r.out;
            EXPECT_NE(r.err.find("--" + c.option + " «" + c.value + "» («"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
            EXPECT_EQ(calls(), std::vector<std::string>{});
        }
        // A profile file: the key, in the profile.
        fs::remove(logPath());
        const fs::path file = write("n.json", profiles(R"({"profile": 4, "plan": {"mode": "lfm", ")" +
                                                       c.option + R"(": ")" + c.value + R"("}})"));
        const Result f = run({"apply", file.string(), "--verify"}, "");
        EXPECT_EQ(f.code, 2);
        EXPECT_NE(f.err.find("Профиль 04: " + c.option + " «" + c.value + "»"), std::string::npos) << f.err;
        EXPECT_EQ(calls(), std::vector<std::string>{});
    }
    // JSON numbers go through the same rule.
    for (const char* number : {"-2450", "0", "-0.5"}) {
        SCOPED_TRACE(number);
        const fs::path file =
            write("j.json", profiles(std::string(R"({"profile": 4, "plan": {"fout": )") + number + "}}"));
        EXPECT_EQ(run({"apply", file.string()}, "").code, 2);
    }
    // What a person would type and a script may too: blanks and either separator.
    const Result spaced = run({"--json", "plan", "--fout", "2 450,7"});
    ASSERT_EQ(spaced.code, 0) << spaced.err;
    EXPECT_EQ(Json::parse(spaced.out)["plan"]["frac"], 1835);
}

TEST_F(PllCtl, AListOrModeRefusalNamesTheOptionThenTheWindowsList) {
    struct ListCase {
        std::vector<std::string> args;
        std::string named;  ///< the option and the value, as the message begins
        std::string list;   ///< the window's list, named after it
    };
    const ListCase cases[] = {
        {{"write", "--dsm", "9"}, "--dsm «9»: значение не из списка", "«Режим работы ФАПЧ»"},
        {{"plan", "--icp", "5 mA"}, "--icp «5 mA»: значение не из списка", "«Ток накачки»"},
        {{"write", "--out", "Lock"}, "--out «Lock»: значение не из списка", "«Функция вывода OUT»"},
        {{"plan", "--mode", "ramp"}, "--mode «ramp»: неизвестный режим", "fixed, lfm или direct"},
        {{"read", "3", "--trig", "внешний запуск"}, "--trig «внешний запуск»: значение не из списка", "«"},
        // A press's own refusal names the option of the box at fault: a PFD frequency below what the
        // divider gives is that box's fault, not the output frequency's.
        {{"plan", "--fout", "2450", "--fpd", "0,000001"},
         "--fpd «0,000001»: Недопустимое значение «Частота ФД, МГц»",
         "нужно число больше 0,0747"},
        {{"write", "--fpd", "0,01"},
         "--fout «3600»: Недопустимое значение «Значение частоты",
         "при частоте ФД 0,01"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.named);
        fs::remove(logPath());
        const Result r = run(c.args, "");
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_EQ(r.err.find("pll-ctl: " + c.named), 0u) << r.err;
        EXPECT_NE(r.err.find(c.list, c.named.size()), std::string::npos) << r.err;
        EXPECT_EQ(calls(), std::vector<std::string>{});
    }
    // A profile file names the key within its profile.
    const fs::path file = write("l.json", profiles(R"({"profile": 4, "plan": {"dsm": "Дробный - SDM9"}})"));
    const Result f = run({"apply", file.string()}, "");
    EXPECT_EQ(f.code, 2);
    EXPECT_NE(f.err.find("Профиль 04: dsm «Дробный - SDM9»: значение не из списка «Режим работы ФАПЧ»"),
              std::string::npos)
        << f.err;
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(PllCtl, DumpWritesOnlyWhereItMayAndKeepsWhatIsThere) {
    const std::string target = (dir / "saved.json").string();
    // A folder: refused before the board is asked anything.
    fs::create_directories(dir / "folder");
    const Result folder = run({"dump", "-o", (dir / "folder").string()}, "");
    EXPECT_EQ(folder.code, 2);
    EXPECT_NE(folder.err.find("это папка"), std::string::npos) << folder.err;
    EXPECT_EQ(calls(), std::vector<std::string>{});

    // Write-protected: refused before the board, the file as it was.
    write("saved.json", "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Result readOnly = run({"dump", "--profiles", "2", "-o", target}, "");
    EXPECT_EQ(readOnly.code, 2);
    EXPECT_NE(readOnly.err.find("защищён от записи"), std::string::npos) << readOnly.err;
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(calls(), std::vector<std::string>{});

    // A private file stays private; the user's own ".tmp" names beside it are not touched.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    write("saved.json.tmp-probe", "mine");
    write("saved.json.tmp", "mine too");
    const Result ok = run({"dump", "--profiles", "2", "-o", target}, "");
    ASSERT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(Json::parse(readAll(target))["profiles"][0]["profile"], 2);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readAll(dir / "saved.json.tmp-probe"), "mine");
    EXPECT_EQ(readAll(dir / "saved.json.tmp"), "mine too");

    // Through a symbolic link into its target: the link stays a link.
    fs::create_directories(dir / "real");
    write("real/target.json", "old target");
    fs::create_symlink(dir / "real" / "target.json", dir / "link.json");
    ASSERT_EQ(run({"dump", "--profiles", "5", "-o", (dir / "link.json").string()}, "").code, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(Json::parse(readAll(dir / "real" / "target.json"))["profiles"][0]["profile"], 5);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "real")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"target.json"});

    // "-": the file on standard output, the summary on stderr, no file named "-".
    const Result toStdout = run({"dump", "--profiles", "1", "-o", "-"}, "");
    ASSERT_EQ(toStdout.code, 0) << toStdout.err;
    EXPECT_EQ(Json::parse(toStdout.out)["profiles"][0]["profile"], 1);
    EXPECT_NE(toStdout.err.find("Работает профиль 01"), std::string::npos) << toStdout.err;
    EXPECT_FALSE(fs::exists("-"));
    EXPECT_EQ(run({"--json", "dump", "-o", "-"}, "").code, 1);
}

TEST_F(PllCtl, OutputThatCannotBeWrittenIsNotSuccess) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"read", "3"}, {"--json", "read", "3"}, {"--help"}}) {
        SCOPED_TRACE(args.front());
        const Result r = runShell(args, "", {"", "", "/dev/full", "full", ""});
        EXPECT_EQ(r.code, 7);
        EXPECT_NE(r.err.find("Не удалось записать результат в стандартный вывод: на диске нет места."),
                  std::string::npos)
            << r.err;
    }
}

TEST_F(PllCtl, TheRunningProfileIsReportedAndCanBeChosen) {
    const fs::path file = write("three.json", kThreeProfiles);
    const Result verified = run({"--json", "apply", file.string(), "--verify"}, "");
    EXPECT_EQ(Json::parse(verified.out)["active_profile"], 31);
    const Result chosen = run({"apply", file.string(), "--verify", "--activate", "3"}, "");
    EXPECT_EQ(chosen.code, 0) << chosen.err;
    EXPECT_NE(chosen.out.find("Работает профиль 03."), std::string::npos) << chosen.out;
    // The last packet is the active-profile word for profile 3.
    EXPECT_EQ(calls()[calls().size() - 2].substr(0, 17), "Write 0F 90 C0 00");

    const Result dumped = run(
        {"--json", "dump", "--profiles", "0-4", "-o", (dir / "d.json").string(), "--activate", "00002"}, "");
    EXPECT_EQ(dumped.code, 0) << dumped.err;
    EXPECT_EQ(Json::parse(dumped.out)["active_profile"], 2);
    const Result bad = run({"dump", "-o", (dir / "e.json").string(), "--activate", "32"}, "");
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("--activate: Номер профиля «32»"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir / "e.json"));
}

/// Ten data words of profile 26, all ending in `tag`.
std::string profile26(const std::string& tag) {
    std::string regs;
    for (const char* r : {"0", "1", "2", "3", "4", "5", "6", "8", "A", "C"})
        regs += std::string(regs.empty() ? "" : ", ") + "\"R0" + r + "\": \"" + r + "000" + tag + "\"";
    return profiles(R"({"profile": 26, "registers": {)" + regs + "}}");
}

TEST_F(PllCtl, TwoProgramsOnOneBoardTakeTurns) {
    const std::string state = "state=" + (dir / "board").string();
    const fs::path a = write("a.json", profile26("11")), b = write("b.json", profile26("22"));
    struct Case {
        int delayMs;  ///< per packet of the first program: 11 packets
        int secondCode;
    };
    // The second waits out a first that ends within the wait, and gives up on one that does not.
    for (const Case& c : {Case{80, 0}, Case{400, 6}}) {
        SCOPED_TRACE(c.delayMs);
        for (const char* f : {"board", "first.log", "second.log"}) fs::remove(dir / f);
        const std::string first =
            command({"apply", a.string()}, state + ",delay=" + std::to_string(c.delayMs),
                    {"", "", "", "first", (dir / "first.log").string()});
        const std::string second =
            command({"apply", b.string()}, state, {"", "", "", "second", (dir / "second.log").string()});
        const std::string both = "(" + first + "; echo $? >" + shellQuoted((dir / "first.code").string()) +
                                 ") & sleep 0.3; " + second + "; echo $? >" +
                                 shellQuoted((dir / "second.code").string()) + "; wait";
        ASSERT_EQ(std::system(both.c_str()), 0);
        EXPECT_EQ(std::stoi(readAll(dir / "first.code")), 0) << readAll(dir / "first.err");
        EXPECT_EQ(std::stoi(readAll(dir / "second.code")), c.secondCode) << readAll(dir / "second.err");
        const std::string secondLog = readAll(dir / "second.log");
        if (c.secondCode == 6) {
            EXPECT_NE(readAll(dir / "second.err").find("Плата занята другой программой"), std::string::npos);
            // Device 0's lock is its serial number's, which only the presence check can tell: the busy
            // program enumerated, and opened and sent nothing.
            EXPECT_EQ(secondLog, "GetNumDevices\nGetProductString\n") << "the busy program opened the board";
        }
        // Every register of profile 26 comes from one file.
        const Json read = Json::parse(run({"--json", "read", "26"}, state).out);
        const std::string tag = c.secondCode == 0 ? "22" : "11";
        for (const char* r : {"R00", "R02", "R04", "R06", "R08", "R0A", "R0C", "R01", "R03", "R05"})
            EXPECT_EQ(read["registers"][r].get<std::string>().substr(4), tag) << r;
    }
}

TEST_F(PllCtl, WriteRegsRawSendsWhatTheMapSendsAndSaysWhatEachWordDid) {
    struct RawCase {
        std::string row;
        const char* said;     ///< the line about the word
        const char* summary;  ///< where the words went
    };
    const RawCase cases[] = {
        {"R00=010000", "R00=010000: питание микросхемы отключено.", "Профиль 03: отправлено 2 из 2 слов."},
        {"R09=914000", "R09=914000: включён профиль 05.", "Профиль 03: отправлено 2 из 2 слов."},
        // R07 goes out first, so the other rows land in profile 02.
        {"R07=708000", "R07=708000: следующие слова идут в профиль 02.",
         "Профиль 02: отправлено 3 из 3 слов."},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.row);
        std::vector<std::string> args = {"write-regs", "3", c.row, "--raw"};
        if (c.row.rfind("R07", 0) == 0) args.push_back("R02=200090");
        fs::remove(logPath());
        const Result r = run(args, "");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
        // Without --raw: refused, nothing sent.
        fs::remove(logPath());
        args.erase(std::find(args.begin(), args.end(), "--raw"));
        const Result refused = run(args, "");
        EXPECT_EQ(refused.code, 2);
        EXPECT_NE(refused.err.find("write-regs --raw"), std::string::npos) << refused.err;
        EXPECT_EQ(writesLogged(), 0);
    }
}

TEST_F(PllCtl, ABoardLostPartWayIsABoardErrorNotAnAbsentBoard) {
    // The board goes away during the write: what went out is counted, the rest is not sent.
    const Result dropped = run({"write"}, "vanish=20");
    EXPECT_EQ(dropped.code, 3) << dropped.err;
    EXPECT_NE(dropped.out.find("Отправлено только "), std::string::npos) << dropped.out;
    const int written = writesLogged();
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 11);

    // A difference found, then a read that fails: the failure decides the exit code.
    const fs::path file = write("three.json", kThreeProfiles);
    const Result r = run({"apply", file.string(), "--verify"}, "corrupt=0:2:000001,fail-read=20");
    EXPECT_EQ(r.code, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("Ошибка чтения USB."), std::string::npos) << r.err;
}

TEST_F(PllCtl, HelpColumnsLineUpAndEachPageSaysWhatItLists) {
    for (const char* command : {"plan", "write-regs", "dump", "apply"}) {
        SCOPED_TRACE(command);
        const Result r = run({command, "--help"});
        ASSERT_EQ(r.code, 0);
        // The descriptions of the options start in one column, counted in characters.
        std::istringstream lines(r.out);
        std::set<std::size_t> columns;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("  -", 0) != 0) continue;
            const std::size_t gap = line.find("  ", 2);
            if (gap == std::string::npos) continue;  // a name too long for the column, wrapped
            const std::size_t text = line.find_first_not_of(' ', gap);
            std::size_t chars = 0;
            for (std::size_t i = 0; i < text; ++i)
                chars += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
            columns.insert(chars);
        }
        EXPECT_EQ(columns.size(), 1u) << r.out;
    }
    const Result top = run({"--help"});
    EXPECT_NE(top.out.find("pll-ctl КОМАНДА --help — параметры команды и пункты её списков"),
              std::string::npos);
    EXPECT_NE(top.out.find("6  плата занята другой программой"), std::string::npos);
    EXPECT_NE(top.out.find("7  результат не записан"), std::string::npos);
    EXPECT_NE(run({"apply", "--help"}).out.find("не больше 16 МиБ"), std::string::npos);
}

/// The devices whose writes the fault library's log names ("Write @B2 …"), in order.
std::vector<std::string> writtenBoards(const std::vector<std::string>& calls) {
    std::vector<std::string> boards;
    for (const std::string& c : calls)
        if (c.rfind("Write @", 0) == 0) boards.push_back(c.substr(7, c.find(' ', 7) - 7));
    return boards;
}

struct BoardChoiceCase {
    const char* name;
    std::vector<std::string> args;  ///< before the command
    std::string variable;           ///< PLL_BOARD, when not empty
    std::string fakeUsb;
    int code;
    std::vector<std::string> written;  ///< the boards the two packets of activate went to
    std::string message;               ///< a part of stderr
};

TEST_F(PllCtl, BoardOptionAndVariableReachTheBoardNamedAndNoOther) {
    const std::string bench = "boards=A1:B2:C3";
    const BoardChoiceCase cases[] = {
        {"no choice: device 0", {}, "", bench, 0, {"A1"}, ""},
        {"--board", {"--board", "B2"}, "", bench, 0, {"B2"}, ""},
        {"PLL_BOARD", {}, "C3", bench, 0, {"C3"}, ""},
        {"--board over PLL_BOARD", {"--board", "B2"}, "C3", bench, 0, {"B2"}, ""},
        {"moved by a re-plug before the request",
         {"--board", "B2"},
         "",
         bench + ",reorder=0:C3:B2:A1",
         0,
         {"B2"},
         ""},
        {"unknown", {"--board", "Z9"}, "", bench, 4, {}, "Плата «Z9» не найдена; подключены: A1, B2, C3."},
        {"unknown in PLL_BOARD", {}, "Z9", bench, 4, {}, "Плата «Z9» не найдена"},
        {"doubled", {"--board", "A1"}, "", "boards=A1:B2:A1", 2, {}, "«A1» не выбрана"},
        {"no board", {"--board", "A1"}, "", "absent", 4, {}, "Устройство не найдено."},
    };
    for (const BoardChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(logPath());
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"activate", "5"});
        Shell shell;
        if (!c.variable.empty()) shell.before = "PLL_BOARD=" + shellQuoted(c.variable);
        const Result r = runShell(args, c.fakeUsb, shell);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(writtenBoards(calls()), c.written);
        if (!c.message.empty()) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
    // PLL_BOARD names a real board: the simulated board does not look at it, but takes --board.
    Shell named;
    named.before = "PLL_BOARD=Z9";
    EXPECT_EQ(runShell({"--simulate", "activate", "5"}, std::nullopt, named).code, 0);
    EXPECT_EQ(run({"--simulate", "--board", "SIM-5712-0001", "activate", "5"}).code, 0);
    EXPECT_EQ(run({"--simulate", "--board", "Z9", "activate", "5"}).code, 4);
}

TEST_F(PllCtl, BoardsListsEveryAttachedBoard) {
    const Result text = run({"boards"}, "boards=A1:B2:C3,no-serial=1");
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(
        text.out,
        "0\tA1\tPLL 5712 simulated board\n1\t\tPLL 5712 simulated board\n2\tC3\tPLL 5712 simulated board\n");
    const Result json = run({"--json", "boards"}, "boards=A1:B2");
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(Json::parse(json.out)["boards"],
              Json::parse(R"([{"index": 0, "serial": "A1", "description": "PLL 5712 simulated board"},
                              {"index": 1, "serial": "B2", "description": "PLL 5712 simulated board"}])"));
    // Listing opens nothing and sends nothing.
    for (const std::string& c : calls())
        EXPECT_TRUE(c.rfind("GetNumDevices", 0) == 0 || c.rfind("GetProductString", 0) == 0) << c;

    const Result none = run({"--json", "boards"}, "absent");
    EXPECT_EQ(none.code, 0) << none.err;
    EXPECT_EQ(Json::parse(none.out)["boards"], Json::array());
    const Result noLibrary = run({"--json", "boards"});
    EXPECT_EQ(noLibrary.code, 4);
    EXPECT_NE(noLibrary.err.find("libSiUSBXp.so"), std::string::npos) << noLibrary.err;
    EXPECT_EQ(run({"--simulate", "boards"}).out, "0\tSIM-5712-0001\tPLL 5712 simulated board\n");
}

TEST_F(PllCtl, ProgramsOnTwoBoardsDoNotWaitForEachOther) {
    // Another program holds A1's lock for as long as this test runs.
    const fs::path lockA1 = dir / "pll5712-board-A1.lock";
    const int fd = ::open(lockA1.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::string bench = "boards=A1:B2:C3";
    const Result b2 = run({"--board", "B2", "power", "on"}, bench);
    EXPECT_EQ(b2.code, 0) << b2.err;
    const Result a1 = run({"--board", "A1", "power", "on"}, bench);
    EXPECT_EQ(a1.code, 6) << a1.err;
    EXPECT_NE(a1.err.find("Плата занята другой программой"), std::string::npos) << a1.err;
    // A plain run on device 0 is A1 too: it takes the same lock.
    EXPECT_EQ(run({"power", "on"}, bench).code, 6);
    EXPECT_EQ(writtenBoards(calls()), std::vector<std::string>{"B2"});
    ::close(fd);
    EXPECT_EQ(run({"--board", "A1", "power", "on"}, bench).code, 0);
}

}  // namespace
