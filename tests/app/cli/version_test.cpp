// pll-ctl --version: one line with the build's version, or one JSON object with --json; it wins over a
// command given with it, as --help does, and sends nothing. In-process through cli::run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "app/cli/cli.h"
#include "pll_version.h"

namespace {

// Holds one run's exit code and all that was written to each stream, so tests compare whole
// outputs rather than fragments.
struct Outcome {
    int code;
    std::string out, err;
};

// Runs the arguments in-process with the terminal flag off and a null board, capturing stdout and
// stderr in string streams.
Outcome runCli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    cli::Environment env{out, err, false, nullptr};
    const int code = cli::run(args, env);
    return {code, out.str(), err.str()};
}

TEST(Version, OneLineWithTheBuildsVersion) {
    const std::string line = std::string("pll-ctl ") + pll::kVersionText + "\n";
    // --version comes first, last, or among other options and a command; every list must print
    // only the version line, exit 0 and leave stderr empty. args.front() labels a failing list.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--version"},
                                               {"--simulate", "--version"},
                                               {"--version", "plan", "--fout", "2450,7"},
                                               {"--simulate", "--trace", "power", "off", "--version"}}) {
        const Outcome r = runCli(args);
        EXPECT_EQ(r.code, 0) << args.front();
        EXPECT_EQ(r.out, line) << args.front();
        EXPECT_EQ(r.err, "") << args.front();
    }
}

TEST(Version, TextIsTheProjectVersionAndTheCommitWhenThereIsOne) {
    const std::string version = pll::kVersion;
    // Two or three dot-separated numbers, e.g. 1.4 or 1.4.2.
    EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+(\.\d+)?)"))) << version;
    const std::string commit = pll::kGitCommit;
    // With no commit known, both version texts are the bare version.
    if (commit.empty()) {
        EXPECT_EQ(std::string(pll::kVersionText), version);
        EXPECT_EQ(std::string(pll::kPythonVersion), version);
    } else {
        EXPECT_TRUE(std::regex_match(commit, std::regex(R"([0-9a-f]{7,}(-dirty)?)"))) << commit;
        // For version 1.4 and commit abc1234-dirty the text is "1.4 (git abc1234-dirty)". In the
        // Python form the version's dots are escaped so they match literally, giving
        // 1.4+gabc1234.dirty.
        EXPECT_EQ(std::string(pll::kVersionText), version + " (git " + commit + ")");
        // PEP 440's local part allows letters, digits and dots only.
        EXPECT_TRUE(std::regex_match(std::string(pll::kPythonVersion),
                                     std::regex(std::regex_replace(version, std::regex(R"(\.)"), R"(\.)") +
                                                R"(\+g[0-9a-f]{7,}(\.dirty)?)")))
            << pll::kPythonVersion;
    }
}

TEST(Version, JsonObject) {
    const Outcome r = runCli({"--json", "--version"});
    EXPECT_EQ(r.code, 0);
    // All of stdout must parse as one JSON document, and the object must hold exactly these three
    // keys.
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(
        j, nlohmann::json({{"program", "pll-ctl"}, {"version", pll::kVersion}, {"commit", pll::kGitCommit}}));
}

// The help lists the option with its Russian description.
TEST(Version, ListedInTheHelp) {
    const Outcome r = runCli({"--help"});
    EXPECT_NE(r.out.find("--version"), std::string::npos);
    EXPECT_NE(r.out.find("показать версию и выйти"), std::string::npos);
}

}  // namespace
