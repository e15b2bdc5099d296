// The settled marker: the count of inputs taken is written once the window has nothing left to do
// with them, never while a request is still at the board, and once for each count.
#include "panel/settled_marker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string contents(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(SettledMarker, SaysTheInputsTakenOnceTheWindowHasSettled) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("pll-settled-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove(path);
    panel::SettledMarker marker(path.string());

    marker.idle(false);  // the window at rest after its start
    EXPECT_EQ(contents(path), "0\n");
    marker.inputTaken();
    marker.idle(true);  // the click started a request: its results are still to come
    EXPECT_EQ(contents(path), "0\n");
    marker.idle(false);
    EXPECT_EQ(contents(path), "1\n");
    // Idle again with nothing new: the file is not written again (a script may have removed it).
    std::filesystem::remove(path);
    marker.idle(false);
    EXPECT_FALSE(std::filesystem::exists(path));
    marker.inputTaken();
    marker.inputTaken();
    marker.idle(false);
    EXPECT_EQ(contents(path), "3\n");
    std::filesystem::remove(path);
}

}  // namespace
