#pragma once
// What the three fuzz targets share: an invariant check that the fuzzer sees as a crash, and the
// splitting of one input into the texts of several boxes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

/// Prints the broken invariant with whatever context the caller gives, then aborts: libFuzzer
/// saves the input as a crash file.
[[noreturn]] inline void invariantFailed(const char* condition, const char* file, int line,
                                         const std::string& context) {
    std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, condition);
    // Control bytes (a NUL among them) are shown as \xNN, so the whole context reaches the log.
    std::string shown;
    for (char c : context) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F) {
            shown.push_back(c);
        } else {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            shown += {'\\', 'x', kDigits[b >> 4], kDigits[b & 0xF]};
        }
    }
    if (!shown.empty()) std::fprintf(stderr, "  %s\n", shown.c_str());
    std::fflush(stderr);
    std::abort();
}

/// The input as text; byte for byte, so broken UTF-8 reaches the code as well.
inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// The input cut at every `separator` byte: field i is the text of box i. A missing field is absent
/// from the result, so the caller can put the box's initial text there.
inline std::vector<std::string> splitFields(std::string_view text, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            break;
        }
        fields.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

/// Field `i`, or `fallback` when the input has fewer fields.
inline std::string fieldOr(const std::vector<std::string>& fields, std::size_t i, std::string_view fallback) {
    return i < fields.size() ? fields[i] : std::string(fallback);
}

/// Bytes as "0F 70 00 00", for the context of a failure.
inline std::string hexBytes(const std::uint8_t* p, std::size_t n) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s.push_back(' ');
        s.push_back(kDigits[p[i] >> 4]);
        s.push_back(kDigits[p[i] & 0xF]);
    }
    return s;
}

}  // namespace fuzz

/// Checks an invariant; `context` (a std::string expression) is built only when it fails.
#define FUZZ_CHECK(condition, context)                                                        \
    do {                                                                                      \
        if (!(condition)) ::fuzz::invariantFailed(#condition, __FILE__, __LINE__, (context)); \
    } while (0)
