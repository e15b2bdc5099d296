/*
 * Reads, checks and writes the profile file as JSON. Loading goes from loadProfileFile (only a
 * plain file, within the size limit) to readProfileFile (a bounded read) to parseProfileFile. That
 * function refuses malformed UTF-8, too deep nesting, JSON syntax errors and repeated keys before
 * the Parser walks the tree. The Parser turns each element of «profiles» into a ProfileEntry
 * holding either a plan or register words, then validateProfileFile checks the result. Each
 * failure gives one message and no file, and the Parser keeps only the first message it meets.
 * serializeProfileFile writes entries back with the keys in a fixed order, comments only when not
 * empty.
 */
#include "ops/profile_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "chip/numeric_text.h"
#include "chip/plan_messages.h"
#include "link/system_reason.h"
#include "ops/messages.h"
#include "ops/output_file.h"

namespace ops {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

/// Line and column (both from 1, the column in characters, a byte order mark not counted) of byte
/// offset `offset`.
std::pair<std::size_t, std::size_t> lineAndColumn(std::string_view text, std::size_t offset) {
    // Clamped so an offset past the end, such as one taken from a parse error at the end of the
    // text, counts the whole text instead of reading beyond it.
    offset = std::min(offset, text.size());
    std::size_t line = 1, column = 1;
    // A byte order mark at the very start is skipped, so it does not shift the columns of the
    // first line.
    const std::size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    for (std::size_t i = start; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return {line, column};
}

/// The offset of the first byte that does not belong to well-formed UTF-8 (overlong forms, surrogates
/// and code points above U+10FFFF included), or nullopt.
std::optional<std::size_t> badUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // Lead bytes E0, ED, F0 and F4 narrow the second byte's range: E0 needs A0..BF (else an
        // overlong form), ED stops at 9F (else a surrogate), F0 needs 90 or more (overlong) and F4
        // stops at 8F (else above U+10FFFF).
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        // C0 and C1 are left out because they only make overlong two-byte forms; they fall to the
        // else branch together with continuation bytes used as leads and bytes from F5 up.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        for (std::size_t k = 1; k < length; ++k) {
            // A sequence cut off by the end of the text reports the offset of its lead byte.
            if (i + k >= text.size()) return i;
            const auto b = static_cast<unsigned char>(text[i + k]);
            // Only the second byte has the narrowed range; the third and fourth need only be
            // continuation bytes.
            if (k == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) return i;
        }
        i += length;
    }
    return std::nullopt;
}

/// The offset of the first bracket that opens a level deeper than `limit`, or nullopt. Counted on the
/// text before parsing, so no part of the program walks a deeper tree.
std::optional<std::size_t> tooDeep(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    // String state is tracked so that brackets inside a JSON string are not counted, and `escaped`
    // keeps an escaped quote from ending the string.
    bool inString = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The offset returned is that of the bracket that goes past the limit: with a limit of
            // 4, the fifth bracket still open.
            if (++depth > limit) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

/// A JSON value shown to the user: strings as they are, anything else as JSON; an excerpt of either.
std::string shown(const Json& v) {
    return excerpt(v.is_string() ? v.get<std::string>() : v.dump());
}

/// What the file holds, quoted in a message: an excerpt, so a huge key or text stays a short message.
std::string fileQuoted(std::string_view text) {
    return inQuotes(excerpt(text));
}

/// A JSON integer as it is written, or nullopt for anything else (a fraction, a text, an integer too
/// large for 64 bits); never a value narrowed to fit.
std::optional<std::int64_t> integerOf(const Json& v) {
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        // An unsigned value above the largest int64 gives nullopt instead of wrapping into a
        // negative number.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

/// The text of a plan value: strings as given, numbers in plain digits (never an exponent, which the
/// press's cleaning would turn into other digits).
std::optional<std::string> valueText(const Json& v, bool allowFraction) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    // A fraction is accepted only where allowFraction is set, which plan() sets for Number inputs
    // only; any other kind given a fraction gets nullopt.
    if (v.is_number_float() && allowFraction) return chip::FormatGeneral(v.get<double>(), '.');
    return std::nullopt;
}

// Walks the parsed tree into a ProfileFile; each check returns false (or nullopt) on the first
// problem and leaves its message in `error`.
struct Parser {
    std::string error;

    bool fail(std::string message) {
        // Only the first message is kept, so a caller that fails again on the way out cannot
        // replace the more precise one.
        if (error.empty()) error = std::move(message);
        return false;
    }

    bool comment(const Json& v, std::string& out, const std::string& where) {
        if (!v.is_string()) return fail(where + ": «comment» должен быть строкой.");
        out = v.get<std::string>();
        return true;
    }

    bool plan(const Json& object, ProfileEntry& entry) {
        const std::string where = messages::profileWhere(entry.profile);
        if (!object.is_object())
            return fail(where + ": «plan» должен быть объектом с входными данными окна.");
        std::vector<std::pair<std::string, std::string>> given;
        for (const auto& [key, value] : object.items()) {
            const InputKey* k = findInputKey(key);
            // The «profile» key gets its own message, checked before the unknown-key test, whether
            // or not findInputKey knows it.
            if (key == "profile") {
                return fail(where + ": ключ «profile» в плане не нужен, профиль задаёт сама запись.");
            }
            if (!k) return fail(where + ": неизвестный ключ " + fileQuoted(key) + " в «plan».");
            const auto text = valueText(value, k->kind == InputKind::Number);
            if (!text) {
                const char* need = k->kind == InputKind::Number ? "строка или число"
                                   : k->kind == InputKind::List
                                       ? "строка (пункт списка) или целое число (его номер)"
                                       : "строка";
                return fail(where + ", " + fileQuoted(key) + ": нужна " + need + ", а не " +
                            excerpt(value.dump()) + ".");
            }
            // valueText lets an integer through for a Mode input, so this check is what requires a
            // string there.
            if (k->kind == InputKind::Mode && !value.is_string()) {
                return fail(where + ", «mode»: нужна строка fixed или lfm.");
            }
            // A file is a script's input: a number the window would clean into another one is refused.
            if (k->kind == InputKind::Number) {
                if (std::string refusal = strictNumberRefusal(key, *k, *text); !refusal.empty())
                    return fail(where + ": " + refusal);
            }
            given.emplace_back(key, *text);
        }
        // Kept in the order of the inputs, with list values as the items' texts: one file, one form.
        const RequestResult request = makeRequest(given);
        if (!request.ok()) return fail(where + ": " + request.error);
        // The plan is rebuilt in the order of inputKeys(), whatever the file's order, and inputs
        // the file does not give are left out.
        for (const InputKey& k : inputKeys()) {
            const auto it =
                std::find_if(given.begin(), given.end(), [&](const auto& g) { return g.first == k.key; });
            if (it == given.end()) continue;
            std::string text = it->second;
            // A list input, given as an item or as its number, is stored as the item's text, so
            // writing the file back always gives the same form.
            if (k.kind == InputKind::List) text = resolveListItem(k.list, text).text;
            entry.plan.emplace_back(std::string(k.key), std::move(text));
        }
        entry.isPlan = true;
        return true;
    }

    bool registers(const Json& object, ProfileEntry& entry) {
        const std::string where = messages::profileWhere(entry.profile);
        if (!object.is_object())
            return fail(where + ": «registers» должен быть объектом вида {\"R00\": \"000001\"}.");
        for (const auto& [name, value] : object.items()) {
            const auto address = parseRegisterName(name);
            if (!address) {
                return fail(where + ": неизвестный регистр " + fileQuoted(name) + " (есть R00–R0A и R0C).");
            }
            if (!value.is_string()) {
                return fail(where + ", " + name + ": нужна строка из шести шестнадцатеричных цифр, а не " +
                            excerpt(value.dump()) + ".");
            }
            const auto word = parseWordText(value.get<std::string>());
            if (!word) {
                return fail(where + ", " + name + ": " + fileQuoted(value.get<std::string>()) +
                            " — нужно ровно шесть шестнадцатеричных цифр.");
            }
            // Each accepted register name and word is stored under its parsed address.
            entry.registers[*address] = *word;
        }
        return true;
    }

    // The profile number is read before any other key, because every later message names the
    // profile through profileWhere.
    bool profileEntry(const Json& object, std::size_t index, ProfileEntry& entry) {
        const std::string element = "элемент " + std::to_string(index + 1) + " списка «profiles»";
        if (!object.is_object()) return fail("Файл профилей: " + element + " должен быть объектом.");
        const auto number = object.find("profile");
        if (number == object.end()) {
            return fail("Файл профилей: в элементе " + std::to_string(index + 1) +
                        " списка «profiles» нет ключа «profile».");
        }
        const std::optional<std::int64_t> value = integerOf(*number);
        // integerOf refuses fractions, strings and numbers beyond 64 bits, so 3.0 and "3" fall
        // outside 0..31 just like 32 or -1.
        if (!value || *value < 0 || *value > 31) {
            return fail(chip::messages::profileOutOfRange("Файл профилей, номер профиля " + shown(*number) +
                                                          " (" + element + ")"));
        }
        entry.profile = static_cast<int>(*value);
        const std::string where = messages::profileWhere(entry.profile);
        for (const auto& [key, value] : object.items()) {
            if (key == "profile") continue;
            if (key == "comment") {
                if (!comment(value, entry.comment, where)) return false;
            } else if (key == "plan") {
                if (!plan(value, entry)) return false;
            } else if (key == "registers") {
                if (!registers(value, entry)) return false;
            } else {
                return fail(where + ": неизвестный ключ " + fileQuoted(key) + ".");
            }
        }
        // Both keys present or both missing compare equal, and either case is refused.
        if (object.contains("plan") == object.contains("registers")) {
            return fail(where + ": нужен ровно один из ключей «plan» и «registers».");
        }
        return true;
    }

    std::optional<ProfileFile> file(const Json& root) {
        if (!root.is_object()) {
            fail("Файл профилей должен быть объектом JSON с ключами «format», «version» и «profiles».");
            return std::nullopt;
        }
        ProfileFile out;
        // Unknown top-level keys are refused first; «format», «version» and «profiles» are checked
        // after this loop, in that order.
        for (const auto& [key, value] : root.items()) {
            if (key == "format" || key == "version" || key == "profiles") continue;
            if (key == "comment") {
                if (!comment(value, out.comment, "Файл профилей")) return std::nullopt;
                continue;
            }
            fail("Файл профилей: неизвестный ключ " + fileQuoted(key) + ".");
            return std::nullopt;
        }
        const auto format = root.find("format");
        if (format == root.end() || !format->is_string() ||
            format->get<std::string>() != kProfileFileFormat) {
            fail("Это не файл профилей: «format» должен быть «" + std::string(kProfileFileFormat) + "».");
            return std::nullopt;
        }
        const auto version = root.find("version");
        // A version that is not an integer gives nullopt from integerOf, which never equals
        // kProfileFileVersion, so a string or a fraction is refused here too.
        if (version == root.end() || integerOf(*version) != kProfileFileVersion) {
            fail("Версия файла профилей " +
                 (version == root.end() ? std::string("не указана") : shown(*version)) +
                 ": поддерживается версия " + std::to_string(kProfileFileVersion) + ".");
            return std::nullopt;
        }
        const auto profiles = root.find("profiles");
        if (profiles == root.end() || !profiles->is_array()) {
            fail("Файл профилей: «profiles» должен быть списком профилей.");
            return std::nullopt;
        }
        // Elements are kept in the file's order, and the first bad element stops the whole file.
        for (std::size_t i = 0; i < profiles->size(); ++i) {
            ProfileEntry entry;
            if (!profileEntry((*profiles)[i], i, entry)) return std::nullopt;
            out.profiles.push_back(std::move(entry));
        }
        return out;
    }
};

std::string tooLarge(const std::string& name) {
    // Shifting right by 20 shows the byte limit in whole MiB, rounded down.
    return "Файл профилей " + name + " больше " + std::to_string(kMaxProfileFileBytes >> 20) +
           " МиБ; файл всех 32 профилей занимает несколько килобайт.";
}

std::string pathText(const std::filesystem::path& path) {
    return inQuotes(pathToUtf8(path));
}

}  // namespace

// The checks run from the raw text up: UTF-8, then depth, then syntax, then repeated keys, then
// the Parser's structure, then validateProfileFile. The first failure is returned as the message
// with no file.
ParsedFile parseProfileFile(std::string_view json) {
    // Repeated keys: the parser would keep the last one silently. Each object's keys are tracked on
    // a stack as the parser meets them.
    std::vector<std::set<std::string>> keys;
    std::string repeated;
    // The callback returns true every time, so parsing itself is never cut short; it only records
    // the first repeated key. Each object pushes an empty key set on start and pops it on end, and
    // each key event carries the key's text in `parsed`.
    const Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                keys.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                if (!keys.empty()) keys.pop_back();
                break;
            case Json::parse_event_t::key:
                if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second &&
                    repeated.empty()) {
                    repeated = parsed.get<std::string>();
                }
                break;
            default:
                break;
        }
        return true;
    };
    auto at = [&](std::size_t offset) {
        const auto [line, column] = lineAndColumn(json, offset);
        return "в строке " + std::to_string(line) + ", столбце " + std::to_string(column);
    };
    if (const auto bad = badUtf8(json)) {
        char byte[8];
        // `*bad` is always less than the text's size, so the byte shown in hex exists.
        std::snprintf(byte, sizeof byte, "%02X",
                      static_cast<unsigned>(static_cast<unsigned char>(json[*bad])));
        return {std::nullopt, "Файл профилей: текст не в UTF-8: байт " + std::string(byte) +
                                  " со смещением " + std::to_string(*bad) + " (" + at(*bad) +
                                  ") не образует символа UTF-8."};
    }
    if (const auto deep = tooDeep(json, kMaxProfileFileDepth)) {
        return {std::nullopt, "Файл профилей: вложенность глубже " + std::to_string(kMaxProfileFileDepth) +
                                  " уровней " + at(*deep) + "; в файле профилей их не больше четырёх."};
    }
    Json root;
    try {
        root = Json::parse(json.begin(), json.end(), watch);
    } catch (const Json::parse_error& e) {
        // A parse_error's byte counts the characters read from 1, so one less is the offset of the
        // byte where parsing failed; 0 stays 0.
        const auto [line, column] = lineAndColumn(json, e.byte == 0 ? 0 : e.byte - 1);
        return {std::nullopt, "Файл профилей: ошибка синтаксиса JSON в строке " + std::to_string(line) +
                                  ", столбце " + std::to_string(column) + "."};
    } catch (const Json::out_of_range&) {
        // The one other way the parser gives up: a number beyond the range of a double.
        return {std::nullopt, "Файл профилей: в нём число, слишком большое для любого поля."};
    }
    // Reported only after a successful parse, since repeated keys are collected while the tree is
    // built.
    if (!repeated.empty())
        return {std::nullopt, "Файл профилей: ключ " + fileQuoted(repeated) + " повторяется."};

    Parser parser;
    std::optional<ProfileFile> file = parser.file(root);
    if (!file) return {std::nullopt, parser.error};
    if (std::string error = validateProfileFile(*file); !error.empty()) return {std::nullopt, error};
    return {std::move(file), {}};
}

std::string serializeProfileFile(const ProfileFile& file) {
    // ordered_json keeps keys in insertion order, so «format», «version», «comment» and «profiles»
    // appear in that order in the output.
    OrderedJson root;
    root["format"] = kProfileFileFormat;
    root["version"] = kProfileFileVersion;
    if (!file.comment.empty()) root["comment"] = file.comment;
    OrderedJson profiles = OrderedJson::array();
    for (const ProfileEntry& entry : file.profiles) {
        OrderedJson e;
        e["profile"] = entry.profile;
        if (!entry.comment.empty()) e["comment"] = entry.comment;
        if (entry.isPlan) {
            OrderedJson plan = OrderedJson::object();
            for (const auto& [key, text] : entry.plan) plan[key] = text;
            e["plan"] = std::move(plan);
        } else {
            OrderedJson regs = OrderedJson::object();
            for (const auto& [address, word] : entry.registers) regs[registerName(address)] = wordText(word);
            e["registers"] = std::move(regs);
        }
        profiles.push_back(std::move(e));
    }
    root["profiles"] = std::move(profiles);
    return root.dump(2, ' ', false) + "\n";
}

ParsedFile loadProfileFile(const std::filesystem::path& path) {
    const std::string name = pathText(path);
    // Only a plain file: a folder would throw from the stream, and a device or a pipe may never end.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    // A failed status call, for example on a missing file, is reported with the system's reason.
    if (ec)
        return {std::nullopt,
                "Не удалось открыть файл профилей " + name + ": " + boardlink::systemReason(ec) + "."};
    if (status.type() == std::filesystem::file_type::directory)
        return {std::nullopt, "Файл профилей " + name + " — это папка, а не файл."};
    if (status.type() != std::filesystem::file_type::regular) {
        return {std::nullopt, "Файл профилей " + name +
                                  " — не обычный файл (устройство, канал или сокет); читаются только файлы."};
    }
    // An error from file_size is ignored here; the bounded read in readProfileFile still refuses
    // an oversized file.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxProfileFileBytes) return {std::nullopt, tooLarge(name)};
    // errno is cleared first so that a value left by an earlier call is not shown as the reason;
    // if opening fails without setting errno, the message gives no reason.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int error = errno;
        return {std::nullopt, "Не удалось открыть файл профилей " + name +
                                  (error ? ": " + boardlink::systemReason(error) : std::string()) + "."};
    }
    return readProfileFile(in, name);
}

ParsedFile readProfileFile(std::istream& in, const std::string& name) {
    // Read in pieces up to the limit, so a stream that never ends is refused instead of filling memory.
    std::string text;
    char buffer[65536];
    // The loop ends once a read comes up short and sets eof and fail; the short piece is still
    // appended through gcount. The limit is checked after each piece, so at most the limit plus
    // one buffer's worth is ever held.
    while (in) {
        in.read(buffer, sizeof buffer);
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxProfileFileBytes) return {std::nullopt, tooLarge(name)};
    }
    // bad() separates a failed read from the normal end of the stream, which only sets eof and
    // fail.
    if (in.bad()) return {std::nullopt, "Не удалось прочитать файл профилей " + name + "."};
    return parseProfileFile(text);
}

}  // namespace ops
