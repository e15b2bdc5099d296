#pragma once
// The system's reason for a failed file or lock call, in Russian: the C library's own texts are English
// here (the C locale), and a message in the middle of a Russian sentence should not switch language.
#include <string>
#include <system_error>

namespace boardlink {

/// The reason for `error` (an errno value): Russian for the usual ones, else the system's own text.
std::string systemReason(int error);
/// The same for an error code; codes without an errno equivalent give the system's own text.
std::string systemReason(const std::error_code& error);

}  // namespace boardlink
