// Progress of apply and dump: shown on stderr only when it is a terminal, and finished with a line
// break before anything else is said. In-process through cli::run, the function the program runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/cli/cli.h"
#include "link/simulated_board.h"

namespace {

struct Outcome {
    int code;
    std::string out, err;
};

Outcome runCli(const std::vector<std::string>& args, bool terminal) {
    std::ostringstream out, err;
    cli::Environment env{out, err, terminal, nullptr};
    const int code = cli::run(args, env);
    return {code, out.str(), err.str()};
}

TEST(Progress, OnATerminalOnlyAndOnStderr) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "pll-ctl-progress.json";
    std::ofstream(file) << R"({"format": "pll5712-profiles", "version": 1,
        "profiles": [{"profile": 0, "plan": {}}, {"profile": 1, "plan": {"mode": "lfm"}}]})";

    const Outcome shown = runCli({"--simulate", "apply", file.string(), "--verify"}, true);
    EXPECT_EQ(shown.code, 0);
    EXPECT_EQ(shown.err,
              "\rЗапись и проверка: 1 из 4\rЗапись и проверка: 2 из 4\rЗапись и проверка: 3 из 4"
              "\rЗапись и проверка: 4 из 4\n");
    EXPECT_EQ(shown.out.find('\r'), std::string::npos);

    const Outcome quiet = runCli({"--simulate", "apply", file.string(), "--verify"}, false);
    EXPECT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, shown.out);

    const std::filesystem::path dumped = file.parent_path() / "pll-ctl-progress-dump.json";
    const Outcome dump = runCli({"--simulate", "dump", "--profiles", "4,5", "-o", dumped.string()}, true);
    EXPECT_EQ(dump.code, 0);
    EXPECT_EQ(dump.err, "\rЧтение профилей: 1 из 2\rЧтение профилей: 2 из 2\n");
    std::filesystem::remove(file);
    std::filesystem::remove(dumped);
}

TEST(Progress, AMessageOrATraceLineNeverSticksToIt) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "pll-ctl-progress-fail.json";
    std::ofstream(file) << R"({"format": "pll5712-profiles", "version": 1,
        "profiles": [{"profile": 0, "plan": {}}, {"profile": 1, "plan": {}}, {"profile": 2, "plan": {}}]})";
    // The third word of the second profile fails: one step done, the message on a line of its own, and no
    // further progress after it.
    boardlink::SimulatedBoard board;
    board.failWrite(13, boardlink::SimulatedBoard::kFailStatus, 0);
    std::ostringstream out, err;
    cli::Environment env{out, err, true, &board};
    EXPECT_EQ(cli::run(std::vector<std::string>{"--simulate", "apply", file.string()}, env),
              cli::kExitBoardError);
    const std::string wiped = "\rЗапись: 1 из 3" + std::string("\r") + std::string(14, ' ') + "\r";
    EXPECT_EQ(err.str().rfind(wiped + "pll-ctl: ", 0), 0u) << err.str();
    EXPECT_EQ(err.str().find("2 из 3"), std::string::npos) << err.str();

    // With the trace on, each TX line starts a line of its own.
    boardlink::SimulatedBoard traced;
    std::ostringstream out2, err2;
    cli::Environment env2{out2, err2, true, &traced};
    EXPECT_EQ(cli::run(std::vector<std::string>{"--simulate", "--trace", "apply", file.string()}, env2),
              cli::kExitDone);
    const std::string trace = err2.str();
    for (std::size_t at = trace.find("TX "); at != std::string::npos; at = trace.find("TX ", at + 1)) {
        if (at == 0) continue;
        EXPECT_TRUE(trace[at - 1] == '\n' || trace[at - 1] == '\r')
            << trace.substr(at > 40 ? at - 40 : 0, 60);
    }
    std::filesystem::remove(file);
}

}  // namespace
