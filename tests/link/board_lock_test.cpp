// The board's lock between programs: a second holder waits, then gives up as busy; the lock is free
// again once let go; and on Linux only the user's own plain file is used as the lock.
#include "link/board_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

using boardlink::BoardLock;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// A lock name of this test alone: a file in the temporary folder, or a mutex name on Windows.
std::string testName(const char* what) {
#ifdef _WIN32
    return std::string("Local\\pll5712-board-test-") + what + "-" + std::to_string(::GetCurrentProcessId());
#else
    return (std::filesystem::temp_directory_path() /
            ("pll5712-lock-test-" + std::string(what) + "-" + std::to_string(::getpid())))
        .string();
#endif
}

/// Takes `name` in another thread (so neither the Windows mutex's recursion nor one object's own state
/// can let it through) and gives how it went and how long it waited.
std::pair<BoardLock::Taken, std::chrono::milliseconds> takeElsewhere(const std::string& name,
                                                                     std::chrono::milliseconds wait) {
    return std::async(std::launch::async,
                      [&] {
                          BoardLock other(wait, name);
                          const auto start = Clock::now();
                          const BoardLock::Taken taken = other.acquire();
                          const auto waited =
                              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
                          if (taken == BoardLock::Taken::Yes) other.release();
                          return std::make_pair(taken, waited);
                      })
        .get();
}

TEST(BoardLock, ASecondHolderWaitsThenIsBusyAndGetsItOnceLetGo) {
    const std::string name = testName("busy");
    BoardLock first(100ms, name);
    ASSERT_EQ(first.acquire(), BoardLock::Taken::Yes) << first.failure();

    const auto [busy, waited] = takeElsewhere(name, 150ms);
    EXPECT_EQ(busy, BoardLock::Taken::Busy);
    // It waited rather than refusing at once; Windows may end a timed wait a clock tick (~16 ms) early.
    EXPECT_GE(waited, 120ms);

    first.release();
    EXPECT_EQ(takeElsewhere(name, 150ms).first, BoardLock::Taken::Yes);
}

TEST(BoardLock, AHolderThatLetsGoWithinTheWaitLetsTheNextOneIn) {
    const std::string name = testName("wait");
    std::promise<void> taken;
    // The holder lets go from its own thread, as a lock is only let go by the thread that took it.
    std::thread holder([&] {
        BoardLock first(100ms, name);
        EXPECT_EQ(first.acquire(), BoardLock::Taken::Yes) << first.failure();
        taken.set_value();
        std::this_thread::sleep_for(200ms);
        first.release();
    });
    taken.get_future().wait();
    const auto [result, waited] = takeElsewhere(name, 3000ms);
    holder.join();
    EXPECT_EQ(result, BoardLock::Taken::Yes);
    EXPECT_GE(waited, 150ms);
}

TEST(BoardLock, ThreadsSharingOneLockTakeTurns) {
    BoardLock shared(2000ms, testName("threads"));
    std::atomic<int> inside{0}, most{0};
    auto worker = [&] {
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(shared.acquire(), BoardLock::Taken::Yes);
            most = std::max(most.load(), ++inside);
            std::this_thread::sleep_for(1ms);
            --inside;
            shared.release();
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    EXPECT_EQ(most.load(), 1);
}

TEST(BoardLock, EachSerialHasALockNameOfItsOwnThatStaysInItsFolder) {
    const std::string base = BoardLock::defaultName();
    // No serial (a library that did not answer it): the lock of old.
    EXPECT_EQ(BoardLock::nameFor(""), base);
    const std::string a1 = BoardLock::nameFor("A1");
#ifdef _WIN32
    EXPECT_EQ(a1, base + "-A1");
#else
    EXPECT_EQ(a1, base.substr(0, base.size() - 5) + "-A1.lock");
#endif
    // Serials that differ only in what the encoding replaces still differ, and nothing climbs out of the
    // folder or adds a level to the name.
    const std::string tricky[] = {"../x", "..-x", "a/b", "a\\b", "a_2Fb", "a b", "Ä1", "a1", "A1"};
    std::vector<std::string> keys;
    for (const std::string& serial : tricky) {
        const std::string key = BoardLock::serialKey(serial);
        EXPECT_EQ(key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << key;
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    // A serial as long as the library's buffer allows keeps a short name, and two such still differ.
    const std::string longA(256, 'A'), longB = std::string(255, 'A') + "B";
    EXPECT_LE(BoardLock::serialKey(longA).size(), 96u);
    EXPECT_NE(BoardLock::serialKey(longA), BoardLock::serialKey(longB));
}

#ifndef _WIN32
TEST(BoardLock, OnlyTheUsersOwnPlainFileIsALock) {
    const std::filesystem::path folder = testName("files");
    std::filesystem::create_directories(folder);
    // Someone else's link where the lock file would be: never followed.
    std::filesystem::create_symlink(folder / "elsewhere", folder / "link.lock");
    const struct {
        std::string name;
        const char* reason;
    } cases[] = {
        {(folder / "no-such-folder" / "board.lock").string(), "нет такого файла или папки"},
        {(folder / "link.lock").string(), "символических ссылок"},
    };
    for (const auto& c : cases) {
        BoardLock lock(50ms, c.name);
        EXPECT_EQ(lock.acquire(), BoardLock::Taken::Failed) << c.name;
        EXPECT_NE(lock.failure().find(c.reason), std::string::npos) << lock.failure();
        EXPECT_NE(lock.failure().find(c.name), std::string::npos) << lock.failure();
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));

    // The default: the runtime folder when there is one.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        EXPECT_EQ(BoardLock::defaultName(), std::string(runtime) + "/pll5712-board.lock");
    else
        EXPECT_EQ(BoardLock::defaultName().rfind("/tmp/pll5712-board-", 0), 0u);
    std::filesystem::remove_all(folder);
}
#endif

}  // namespace
