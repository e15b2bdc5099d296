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
#include "link/system_reason.h"

namespace ops {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr std::uint8_t kWriteProfileAddress = 0x7;
constexpr std::uint8_t kActiveProfileAddress = 0x9;

/// The order raw words go out: the order of the window's map write, without its two selection words.
constexpr std::array<std::uint8_t, 10> kRawWriteOrder{0x0, 0x2, 0x4, 0x6, 0x8, 0xA, 0xC, 0x1, 0x3, 0x5};

std::string twoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string profileWhere(int profile) {
    return "Профиль " + twoDigits(profile);
}

bool validProfile(int p) {
    return p >= 0 && p < 32;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

/// Line and column (both from 1, the column in characters, a byte order mark not counted) of byte
/// offset `offset`.
std::pair<std::size_t, std::size_t> lineAndColumn(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, column = 1;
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
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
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
            if (i + k >= text.size()) return i;
            const auto b = static_cast<unsigned char>(text[i + k]);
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
    if (v.is_number_float() && allowFraction) return chip::FormatGeneral(v.get<double>(), '.');
    return std::nullopt;
}

struct Parser {
    std::string error;

    bool fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    bool comment(const Json& v, std::string& out, const std::string& where) {
        if (!v.is_string()) return fail(where + ": «comment» должен быть строкой.");
        out = v.get<std::string>();
        return true;
    }

    bool plan(const Json& object, ProfileEntry& entry) {
        const std::string where = profileWhere(entry.profile);
        if (!object.is_object())
            return fail(where + ": «plan» должен быть объектом с входными данными окна.");
        std::vector<std::pair<std::string, std::string>> given;
        for (const auto& [key, value] : object.items()) {
            const InputKey* k = findInputKey(key);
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
        for (const InputKey& k : inputKeys()) {
            const auto it =
                std::find_if(given.begin(), given.end(), [&](const auto& g) { return g.first == k.key; });
            if (it == given.end()) continue;
            std::string text = it->second;
            if (k.kind == InputKind::List) text = resolveListItem(k.list, text).text;
            entry.plan.emplace_back(std::string(k.key), std::move(text));
        }
        entry.isPlan = true;
        return true;
    }

    bool registers(const Json& object, ProfileEntry& entry) {
        const std::string where = profileWhere(entry.profile);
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
            entry.registers[*address] = *word;
        }
        return true;
    }

    bool profileEntry(const Json& object, std::size_t index, ProfileEntry& entry) {
        const std::string element = "элемент " + std::to_string(index + 1) + " списка «profiles»";
        if (!object.is_object()) return fail("Файл профилей: " + element + " должен быть объектом.");
        const auto number = object.find("profile");
        if (number == object.end()) {
            return fail("Файл профилей: в элементе " + std::to_string(index + 1) +
                        " списка «profiles» нет ключа «profile».");
        }
        const std::optional<std::int64_t> value = integerOf(*number);
        if (!value || *value < 0 || *value > 31) {
            return fail("Файл профилей: номер профиля " + shown(*number) + " (" + element +
                        ") — нужно целое число от 0 до 31.");
        }
        entry.profile = static_cast<int>(*value);
        const std::string where = profileWhere(entry.profile);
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
        for (std::size_t i = 0; i < profiles->size(); ++i) {
            ProfileEntry entry;
            if (!profileEntry((*profiles)[i], i, entry)) return std::nullopt;
            out.profiles.push_back(std::move(entry));
        }
        return out;
    }
};

/// Words of a raw entry in the order they go out, without R07.
std::vector<chip::RegisterWord> rawWords(const ProfileEntry& entry) {
    std::vector<chip::RegisterWord> words;
    for (std::uint8_t a : kRawWriteOrder) {
        if (const auto it = entry.registers.find(a); it != entry.registers.end()) words.push_back(it->second);
    }
    return words;
}

/// The request of a plan entry, its profile included.
RequestResult planRequest(const ProfileEntry& entry) {
    std::vector<std::pair<std::string, std::string>> given = entry.plan;
    given.emplace_back("profile", twoDigits(entry.profile));
    return makeRequest(given);
}

/// The press of a plan entry, or the message that refuses it.
chip::WriteDataPlan planOf(const ProfileEntry& entry, std::string& error) {
    const RequestResult request = planRequest(entry);
    if (!request.ok()) {
        error = profileWhere(entry.profile) + ": " + request.error;
        return {};
    }
    if (request.request->mode == chip::Mode::Direct) {
        error =
            profileWhere(entry.profile) +
            ": режим DIRECT не записывает профиль (он задаёт выводы микросхемы), в файле профилей его нет.";
        return {};
    }
    chip::WriteDataPlan plan = pressOf(*request.request);
    if (!plan.ok()) error = profileWhere(entry.profile) + ": " + plan.error;
    return plan;
}

/// The checks of one entry that need no plan computed.
std::string validateEntry(const ProfileEntry& entry) {
    const std::string where = profileWhere(entry.profile);
    if (!validProfile(entry.profile)) {
        return "Файл профилей: номер профиля " + std::to_string(entry.profile) +
               " — нужно целое число от 0 до 31.";
    }
    if (entry.isPlan) {
        if (!entry.registers.empty()) return where + ": нужен ровно один из ключей «plan» и «registers».";
        return {};
    }
    if (!entry.plan.empty()) return where + ": нужен ровно один из ключей «plan» и «registers».";
    if (entry.registers.empty()) return where + ": в «registers» нет ни одного регистра.";
    for (const auto& [address, word] : entry.registers) {
        const std::string name = registerName(address);
        if (!parseRegisterName(name)) return where + ": неизвестный регистр " + name + ".";
        if (word > 0xFFFFFFu) return where + ", " + name + ": слово длиннее 24 битов.";
        if (std::string error = wordAddressMismatch(address, word); !error.empty())
            return where + ", " + error;
        if (std::string refusal = profileWordRefusal(entry.profile, address, word); !refusal.empty())
            return where + ", " + refusal;
    }
    return {};
}

/// A whole file checked, with the press of every plan entry computed once (empty for raw entries).
struct Prepared {
    std::vector<chip::WriteDataPlan> plans;
    std::string error;
};

Prepared prepare(const ProfileFile& file) {
    Prepared out;
    if (file.profiles.empty()) {
        out.error = "В файле профилей нет ни одного профиля.";
        return out;
    }
    std::set<int> seen;
    out.plans.resize(file.profiles.size());
    for (std::size_t i = 0; i < file.profiles.size(); ++i) {
        const ProfileEntry& entry = file.profiles[i];
        out.error = validateEntry(entry);
        if (out.error.empty() && entry.isPlan) out.plans[i] = planOf(entry, out.error);
        if (!out.error.empty()) return out;
        if (!seen.insert(entry.profile).second) {
            out.error = "Файл профилей: профиль " + twoDigits(entry.profile) + " указан дважды.";
            return out;
        }
    }
    return out;
}

/// The trigger of an entry's write-profile word: the plan's own R07, or bit 0 of a raw R07.
int triggerOf(const ProfileEntry& entry, const chip::WriteDataPlan& plan) {
    if (entry.isPlan) return makePlanReport(plan, chip::Mode::Fixed).trigger;
    const auto r07 = entry.registers.find(kWriteProfileAddress);
    return r07 == entry.registers.end() ? 0 : static_cast<int>(r07->second & 1u);
}

/// What apply writes for an entry, R07 aside (see expectedWords).
std::vector<ReportWord> wordsOf(const ProfileEntry& entry, const chip::WriteDataPlan& plan) {
    std::vector<ReportWord> out;
    if (entry.isPlan) {
        for (const ReportWord& w : makePlanReport(plan, chip::Mode::Fixed).words) {
            if (w.address != kWriteProfileAddress) out.push_back(w);
        }
        return out;
    }
    for (std::uint8_t a : kRawWriteOrder) {
        if (const auto it = entry.registers.find(a); it != entry.registers.end())
            out.push_back({a, it->second});
    }
    return out;
}

std::string tooLarge(const std::string& name) {
    return "Файл профилей " + name + " больше " + std::to_string(kMaxProfileFileBytes >> 20) +
           " МиБ; файл всех 32 профилей занимает несколько килобайт.";
}

std::string pathText(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return inQuotes(std::string(reinterpret_cast<const char*>(u8.data()), u8.size()));
}

}  // namespace

ParsedFile parseProfileFile(std::string_view json) {
    // Repeated keys: the parser would keep the last one silently. Each object's keys are tracked on
    // a stack as the parser meets them.
    std::vector<std::set<std::string>> keys;
    std::string repeated;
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
        const auto [line, column] = lineAndColumn(json, e.byte == 0 ? 0 : e.byte - 1);
        return {std::nullopt, "Файл профилей: ошибка синтаксиса JSON в строке " + std::to_string(line) +
                                  ", столбце " + std::to_string(column) + "."};
    } catch (const Json::out_of_range&) {
        // The one other way the parser gives up: a number beyond the range of a double.
        return {std::nullopt, "Файл профилей: в нём число, слишком большое для любого поля."};
    }
    if (!repeated.empty())
        return {std::nullopt, "Файл профилей: ключ " + fileQuoted(repeated) + " повторяется."};

    Parser parser;
    std::optional<ProfileFile> file = parser.file(root);
    if (!file) return {std::nullopt, parser.error};
    if (std::string error = validateProfileFile(*file); !error.empty()) return {std::nullopt, error};
    return {std::move(file), {}};
}

std::string validateProfileFile(const ProfileFile& file) {
    return prepare(file).error;
}

std::string serializeProfileFile(const ProfileFile& file) {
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
    if (ec)
        return {std::nullopt,
                "Не удалось открыть файл профилей " + name + ": " + boardlink::systemReason(ec) + "."};
    if (status.type() == std::filesystem::file_type::directory)
        return {std::nullopt, "Файл профилей " + name + " — это папка, а не файл."};
    if (status.type() != std::filesystem::file_type::regular) {
        return {std::nullopt, "Файл профилей " + name +
                                  " — не обычный файл (устройство, канал или сокет); читаются только файлы."};
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxProfileFileBytes) return {std::nullopt, tooLarge(name)};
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
    while (in) {
        in.read(buffer, sizeof buffer);
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxProfileFileBytes) return {std::nullopt, tooLarge(name)};
    }
    if (in.bad()) return {std::nullopt, "Не удалось прочитать файл профилей " + name + "."};
    return parseProfileFile(text);
}

int entryTrigger(const ProfileEntry& entry) {
    std::string error;
    const chip::WriteDataPlan plan = entry.isPlan ? planOf(entry, error) : chip::WriteDataPlan{};
    return error.empty() ? triggerOf(entry, plan) : 0;
}

std::vector<ReportWord> expectedWords(const ProfileEntry& entry) {
    std::string error;
    const chip::WriteDataPlan plan = entry.isPlan ? planOf(entry, error) : chip::WriteDataPlan{};
    return error.empty() ? wordsOf(entry, plan) : std::vector<ReportWord>{};
}

ApplyResult apply(const ProfileFile& file, Operations& operations, const ApplyOptions& options) {
    ApplyResult result;
    for (const ProfileEntry& entry : file.profiles) result.profiles.push_back({entry.profile, {}, {}, false});
    // Everything is computed before the connection opens, so a file is sent whole or not at all.
    const Prepared prepared = prepare(file);
    if (!prepared.error.empty()) {
        result.outcome = operations.refuse(prepared.error);
        return result;
    }
    const std::vector<chip::WriteDataPlan>& plans = prepared.plans;

    const int steps = static_cast<int>(file.profiles.size()) * (options.verify ? 2 : 1);
    int done = 0;
    if (Outcome opened = operations.beginBatch(); !opened.ok()) {
        result.outcome = opened;
        return result;
    }
    auto stop = [&](const Outcome& o) {
        operations.endBatch();
        result.outcome = o;
        return result;
    };

    for (std::size_t i = 0; i < file.profiles.size(); ++i) {
        const ProfileEntry& entry = file.profiles[i];
        const std::vector<chip::RegisterWord> words = rawWords(entry);
        const Outcome written =
            entry.isPlan ? operations.writeData(plans[i])
                         : operations.writeRegisters(entry.profile, triggerOf(entry, plans[i]), words);
        result.profiles[i].attempted = true;
        result.profiles[i].write = written;
        result.packets += written.sent;
        // Progress counts steps that succeeded: a failed one is told by its message instead.
        if (!written.ok()) return stop(written);
        if (options.progress) options.progress(++done, steps);
    }

    if (options.verify) {
        for (std::size_t i = 0; i < file.profiles.size(); ++i) {
            const ProfileEntry& entry = file.profiles[i];
            std::map<std::uint8_t, chip::RegisterWord> actual;
            const Outcome read =
                operations.readProfile(entry.profile, triggerOf(entry, plans[i]),
                                       [&](std::uint8_t address, const std::array<std::uint8_t, 3>& b) {
                                           actual[address] = (chip::RegisterWord{b[0]} << 16) |
                                                             (chip::RegisterWord{b[1]} << 8) | b[2];
                                       });
            result.profiles[i].read = read;
            result.packets += read.sent;
            if (!read.ok()) return stop(read);
            if (options.progress) options.progress(++done, steps);
            for (const ReportWord& w : wordsOf(entry, plans[i])) {
                const chip::RegisterWord got = actual.count(w.address) ? actual[w.address] : 0;
                if (got != w.word) result.mismatches.push_back({entry.profile, w.address, w.word, got});
            }
        }
        result.verified = true;
    }
    operations.endBatch();
    result.outcome = {Status::Done, {}, result.packets, result.packets};
    return result;
}

ProfileList parseProfileList(std::string_view text) {
    ProfileList out;
    const std::string bad = "Список профилей " + inQuotes(text) + ": ";
    auto number = [](std::string_view s) -> std::optional<int> {
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        int v = 0;
        if (s.empty() || s.size() > 2) return std::nullopt;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || end != s.data() + s.size() || !validProfile(v)) return std::nullopt;
        return v;
    };
    std::set<int> seen;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view part =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::size_t dash = part.find('-');
        const auto first = number(part.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : number(part.substr(dash + 1));
        if (!first || !last) {
            out.error = bad +
                        "нужны номера от 0 до 31 и диапазоны через дефис, через запятую (например, 0-31 или "
                        "0,3,8-11).";
            return out;
        }
        if (*last < *first) {
            out.error = bad + "диапазон " + std::string(part) + " идёт в обратную сторону.";
            return out;
        }
        for (int p = *first; p <= *last; ++p) {
            if (!seen.insert(p).second) {
                out.error = bad + "профиль " + twoDigits(p) + " указан дважды.";
                return out;
            }
            out.profiles.push_back(p);
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

DumpResult dump(std::span<const int> profiles, Operations& operations, int trigger,
                const Progress& progress) {
    DumpResult result;
    for (int p : profiles) {
        if (!validProfile(p)) {
            result.outcome =
                operations.refuse("Номер профиля " + std::to_string(p) + " — нужно целое число от 0 до 31.");
            return result;
        }
    }
    if (Outcome opened = operations.beginBatch(); !opened.ok()) {
        result.outcome = opened;
        return result;
    }
    int done = 0, sent = 0;
    for (int p : profiles) {
        ProfileEntry entry;
        entry.profile = p;
        std::optional<std::pair<std::uint8_t, chip::RegisterWord>> stray;
        const Outcome read = operations.readProfile(
            p, trigger, [&](std::uint8_t address, const std::array<std::uint8_t, 3>& b) {
                const chip::RegisterWord w =
                    (chip::RegisterWord{b[0]} << 16) | (chip::RegisterWord{b[1]} << 8) | b[2];
                if ((w >> 20) != address && !stray) stray = {address, w};
                // R07 and R09 hold the selection words the read itself sent just before.
                if (address != kWriteProfileAddress && address != kActiveProfileAddress)
                    entry.registers[address] = w;
            });
        sent += read.sent;
        if (!read.ok()) {
            operations.endBatch();
            result.outcome = read;
            return result;
        }
        if (stray) {
            operations.endBatch();
            // A reply from another register is the board's fault: a board error, not a refused input.
            result.outcome = operations.report(
                Status::BoardError,
                profileWhere(p) + ", " + registerName(stray->first) + ": плата вернула слово " +
                    inQuotes(wordText(stray->second)) + " с адресом другого регистра; файл не записан.",
                sent);
            return result;
        }
        result.file.profiles.push_back(std::move(entry));
        if (progress) progress(++done, static_cast<int>(profiles.size()));
    }
    operations.endBatch();
    result.outcome = {Status::Done, {}, sent, sent};
    return result;
}

}  // namespace ops
