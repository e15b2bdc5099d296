#pragma once
// A file a batch writes its result into (dump's profile file): checked before the board is asked
// anything, then written whole through a temporary file of its own and a rename, or not at all.
#include <filesystem>
#include <string>
#include <string_view>

namespace ops {

/// A file name given as UTF-8 (a command line, a window's dialog) as a path. A path made from a plain
/// std::string takes it in the C library's narrow encoding, which on Windows is not UTF-8: «профили.json»
/// would become another file's name.
std::filesystem::path pathFromUtf8(std::string_view text);
/// A path as UTF-8, for messages and titles.
std::string pathToUtf8(const std::filesystem::path& path);

/// Why `path` cannot take a result, or "": a folder, something that is not a plain file, a file the
/// user may not write, a folder that is missing or may not be written. A symbolic link counts as the
/// file it points to.
std::string checkOutputFile(const std::filesystem::path& path);

/// Writes `text` to a temporary file of a fresh name beside the file `path` stands for (a symbolic
/// link's target), then renames it over that file: a failure never leaves a half-written file, and
/// nothing but the temporary file is ever removed. The new file keeps an existing file's permissions.
/// Empty when done, else the message with the system's reason.
std::string writeFileAtomically(const std::filesystem::path& path, std::string_view text);

}  // namespace ops
