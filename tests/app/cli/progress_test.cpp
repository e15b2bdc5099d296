// Progress of apply and dump: shown on stderr only when it is a terminal, and finished with a line
// break before anything else is said. In-process through cli::run, the function the program runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/cli/cli.h"

namespace {

struct Outcome {
    int code;
    std::string out, err;
};

Outcome runCli(const std::vector<std::string>& args, bool terminal) {
    std::ostringstream out, err;
    cli::Environment env{out, err, terminal, {}, nullptr};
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

}  // namespace
