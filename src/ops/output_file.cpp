#include "ops/output_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "link/system_reason.h"
#include "ops/request.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ops {

std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string pathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

namespace {

namespace fs = std::filesystem;

std::string shownPath(const fs::path& path) {
    return inQuotes(pathToUtf8(path));
}

/// The file a path stands for: a symbolic link's target (the whole chain), else the path itself. A
/// dangling link stands for the file it would create.
fs::path targetOf(const fs::path& path) {
    fs::path p = path;
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) break;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
}

fs::path folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

/// The user may write the file, and it is not write-protected: a file without any write permission is
/// kept as it is even by a user (root) whom the system would let replace it.
bool userMayWrite(const fs::path& p) {
    std::error_code ec;
    constexpr fs::perms anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((fs::status(p, ec).permissions() & anyWrite) == fs::perms::none) return false;
#ifdef _WIN32
    return true;
#else
    return ::access(p.c_str(), W_OK) == 0;
#endif
}

}  // namespace

std::string checkOutputFile(const fs::path& path) {
    const fs::path target = targetOf(path);
    const std::string name = shownPath(path);
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (status.type() == fs::file_type::directory)
        return "Файл " + name + " — это папка; нужен путь к файлу.";
    if (fs::exists(status)) {
        if (status.type() != fs::file_type::regular)
            return "Файл " + name +
                   " — не обычный файл (устройство, канал или сокет); записываются только файлы.";
        if (!userMayWrite(target)) return "Файл " + name + " защищён от записи: нет прав на запись.";
    }
    const fs::path folder = folderOf(target);
    const fs::file_status folderStatus = fs::status(folder, ec);
    if (ec || folderStatus.type() != fs::file_type::directory) {
        return "Файл " + name + " не может быть записан: папки " + shownPath(folder) +
               (ec ? " нет (" + boardlink::systemReason(ec) + ")." : " нет.");
    }
#ifndef _WIN32
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "Файл " + name + " не может быть записан в папку " + shownPath(folder) + ": " +
               boardlink::systemReason(errno) + ".";
#endif
    return {};
}

std::string writeFileAtomically(const fs::path& path, std::string_view text) {
    const fs::path target = targetOf(path);
    const std::string name = shownPath(path);
    std::error_code ec;
    const fs::file_status existing = fs::status(target, ec);
    [[maybe_unused]] const bool exists = fs::exists(existing);

    // A fresh name, created only if nothing has it: a file of the user's is never opened, truncated or
    // removed. The clock and a counter make a collision unlikely; O_EXCL makes it harmless.
    static std::atomic<unsigned> counter{0};
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        temporary = target;
        temporary += ".tmp-" + std::to_string(stamp) + "-" + std::to_string(counter++);
#ifdef _WIN32
        fd = ::_wopen(temporary.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
#endif
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0)
        return "Не удалось создать файл рядом с " + name + ": " + boardlink::systemReason(errno) + ".";

    auto failed = [&](int error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return "Не удалось записать файл " + name + ": " + boardlink::systemReason(error) + ".";
    };
#ifndef _WIN32
    // The replaced file's permissions, not the default ones: a 0600 file stays private.
    if (exists && ::fchmod(fd, static_cast<mode_t>(existing.permissions()) & 07777) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(error);
    }
#endif
    std::size_t done = 0;
    while (done < text.size()) {
#ifdef _WIN32
        const int n = ::_write(fd, text.data() + done,
                               static_cast<unsigned>(std::min<std::size_t>(text.size() - done, 1u << 20)));
#else
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
#endif
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
#ifdef _WIN32
            ::_close(fd);
#else
            ::close(fd);
#endif
            return failed(error);
        }
        done += static_cast<std::size_t>(n);
    }
#ifdef _WIN32
    if (::_close(fd) != 0) return failed(errno);
#else
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const int error = errno;
        ::close(fd);
        return failed(error);
    }
    if (::close(fd) != 0) return failed(errno);
#endif
    fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return "Не удалось записать файл " + name + ": " + boardlink::systemReason(ec) + ".";
    }
    return {};
}

}  // namespace ops
