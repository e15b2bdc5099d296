#include "link/board_lock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "link/system_reason.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace boardlink {

namespace {

/// How often a waiting request looks again; flock() has no timed wait.
constexpr std::chrono::milliseconds kPoll{20};

/// Past this many characters a key is cut and ends in a hash: a name must stay within a file name's
/// 255 bytes and a mutex name's limit, whatever the library answers.
constexpr std::size_t kMaxKey = 96;

}  // namespace

std::string BoardLock::serialKey(const std::string& serial) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string key;
    for (const char c : serial) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-') {
            key += c;
        } else {
            key += '_';
            key += kHex[b >> 4];
            key += kHex[b & 0xF];
        }
    }
    if (key.size() <= kMaxKey) return key;
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the serial as given
    for (const char c : serial) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    key.resize(kMaxKey - 17);
    key += '_';
    for (int shift = 60; shift >= 0; shift -= 4) key += kHex[(hash >> shift) & 0xF];
    return key;
}

std::string BoardLock::nameFor(const std::string& serial) {
    std::string name = defaultName();
    if (serial.empty()) return name;
    const std::string ending = ".lock";
    const bool file =
        name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
    const std::string key = "-" + serialKey(serial);
    if (file) return name.insert(name.size() - ending.size(), key);
    return name + key;
}

BoardLock::BoardLock(std::chrono::milliseconds wait, std::string name)
    : wait_(wait), name_(name.empty() ? defaultName() : std::move(name)) {}

BoardLock::Taken BoardLock::acquire() {
    const Deadline deadline = std::chrono::steady_clock::now() + wait_;
    if (!inProcess_.try_lock_until(deadline)) return Taken::Busy;
    const Taken taken = acquireSystem(deadline);
    if (taken == Taken::Yes)
        held_ = true;
    else
        inProcess_.unlock();
    return taken;
}

void BoardLock::release() {
    if (!held_) return;
    held_ = false;
    releaseSystem();
    inProcess_.unlock();
}

BoardLock::~BoardLock() {
    release();
#ifdef _WIN32
    if (mutex_) CloseHandle(mutex_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
}

#ifdef _WIN32

std::string BoardLock::defaultName() {
    // Local\: one per logged-on session, as the board is attached to the machine the user sits at.
    return "Local\\pll5712-board";
}

BoardLock::Taken BoardLock::acquireSystem(Deadline deadline) {
    if (!mutex_) {
        const int size = MultiByteToWideChar(CP_UTF8, 0, name_.c_str(), -1, nullptr, 0);
        std::wstring wide(size > 0 ? static_cast<std::size_t>(size) : 1, L'\0');
        MultiByteToWideChar(CP_UTF8, 0, name_.c_str(), -1, wide.data(), size);
        mutex_ = CreateMutexW(nullptr, FALSE, wide.c_str());
        if (!mutex_) {
            failure_ = name_ + ": " + std::system_category().message(static_cast<int>(GetLastError()));
            return Taken::Failed;
        }
    }
    // An abandoned mutex (its holder ended mid-request) is ours now: the board is free again.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const DWORD result =
        WaitForSingleObject(mutex_, static_cast<DWORD>(std::max<long long>(left.count(), 0)));
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) return Taken::Yes;
    if (result == WAIT_TIMEOUT) return Taken::Busy;
    failure_ = name_ + ": " + std::system_category().message(static_cast<int>(GetLastError()));
    return Taken::Failed;
}

void BoardLock::releaseSystem() {
    ReleaseMutex(mutex_);
}

#else

std::string BoardLock::defaultName() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/pll5712-board.lock";
    // /tmp is shared: the name carries the user, and the open below refuses anything but the user's own
    // plain file there.
    return "/tmp/pll5712-board-" + std::to_string(::geteuid()) + ".lock";
}

BoardLock::Taken BoardLock::acquireSystem(Deadline deadline) {
    if (fd_ < 0) {
        fd_ = ::open(name_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            failure_ = "«" + name_ + "»: " + systemReason(errno);
            return Taken::Failed;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            ::close(fd_);
            fd_ = -1;
            failure_ =
                "«" + name_ + "»: файл блокировки принадлежит другому пользователю или не обычный файл";
            return Taken::Failed;
        }
    }
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return Taken::Yes;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            failure_ = "«" + name_ + "»: " + systemReason(errno);
            return Taken::Failed;
        }
        if (std::chrono::steady_clock::now() >= deadline) return Taken::Busy;
        std::this_thread::sleep_for(kPoll);
    }
}

void BoardLock::releaseSystem() {
    ::flock(fd_, LOCK_UN);
}

#endif

}  // namespace boardlink
