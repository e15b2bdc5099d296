#include "ops/profile_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "chip/numeric_text.h"

namespace ops {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr std::uint8_t kWriteProfileAddress = 0x7;
constexpr std::uint8_t kActiveProfileAddress = 0x9;

/// Byte 1 values that the board reads as its own commands (power off, power on, DIRECT pins, external
/// control) rather than as a word for R00: a raw R00 word starting with them would never reach the
/// register.
constexpr bool isBoardCommand(std::uint8_t byte1) {
    return byte1 == 0x01 || byte1 == 0x02 || byte1 == 0x04 || byte1 == 0x05;
}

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

/// Line and column (both from 1, the column in characters) of byte offset `offset`.
std::pair<std::size_t, std::size_t> lineAndColumn(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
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

/// A JSON value shown to the user: strings as they are, anything else as JSON.
std::string shown(const Json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump();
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
            if (!k) return fail(where + ": неизвестный ключ " + inQuotes(key) + " в «plan».");
            const auto text = valueText(value, k->kind == InputKind::Number);
            if (!text) {
                const char* need = k->kind == InputKind::Number ? "строка или число"
                                   : k->kind == InputKind::List
                                       ? "строка (пункт списка) или целое число (его номер)"
                                       : "строка";
                return fail(where + ", " + inQuotes(key) + ": нужна " + need + ", а не " + value.dump() +
                            ".");
            }
            if (k->kind == InputKind::Mode && !value.is_string()) {
                return fail(where + ", «mode»: нужна строка fixed или lfm.");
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
                return fail(where + ": неизвестный регистр " + inQuotes(name) + " (есть R00–R0A и R0C).");
            }
            if (!value.is_string()) {
                return fail(where + ", " + name + ": нужна строка из шести шестнадцатеричных цифр, а не " +
                            value.dump() + ".");
            }
            const auto word = parseWordText(value.get<std::string>());
            if (!word) {
                return fail(where + ", " + name + ": " + inQuotes(value.get<std::string>()) +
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
                return fail(where + ": неизвестный ключ " + inQuotes(key) + ".");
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
            fail("Файл профилей: неизвестный ключ " + inQuotes(key) + ".");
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
    chip::WriteDataPlan plan = chip::PlanWriteData(request.request->inputs, request.request->mode, ',');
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
        if (address == 0x0 && isBoardCommand(static_cast<std::uint8_t>(word >> 16))) {
            return where + ", R00: слово " + inQuotes(wordText(word)) + " плата примет за команду 0F " +
                   wordText(word).substr(0, 2) +
                   " (питание или выводы DIRECT), а не за регистр: старшая цифра данных R00 здесь не может "
                   "быть "
                   "1, 2, 4 или 5.";
        }
        if (address == kActiveProfileAddress) {
            return where +
                   ": R09 — слово активного профиля; это выбор микросхемы, а не содержимое профиля, "
                   "в файле профилей его нет.";
        }
        if (address == kWriteProfileAddress) {
            const chip::RegisterWord own = chip::writeProfileWord(entry.profile, 0);
            if ((word & ~chip::RegisterWord{1}) != own) {
                return where + ", R07: слово " + inQuotes(wordText(word)) +
                       " — R07 в файле может только выбирать свой профиль: " + wordText(own) + " или " +
                       wordText(own | 1) + " (внешний запуск).";
            }
        }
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
        return {std::nullopt, "Файл профилей: ключ " + inQuotes(repeated) + " повторяется."};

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
    std::ifstream in(path, std::ios::binary);
    if (!in) return {std::nullopt, "Не удалось открыть файл профилей " + pathText(path) + "."};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {std::nullopt, "Не удалось прочитать файл профилей " + pathText(path) + "."};
    return parseProfileFile(text);
}

std::string writeFileAtomically(const std::filesystem::path& path, std::string_view text) {
    // A name no other writer uses at the same moment: the clock and a counter of this process.
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path temporary = path;
    temporary += ".tmp-" + std::to_string(stamp) + "-" + std::to_string(counter++);
    const std::string shownPath = pathText(path);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return "Не удалось создать файл рядом с " + shownPath + ".";
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return "Не удалось записать файл " + shownPath + ".";
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return "Не удалось записать файл " + shownPath + ": " + ec.message() + ".";
    }
    return {};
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
        if (options.progress) options.progress(++done, steps);
        if (!written.ok()) return stop(written);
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
            if (options.progress) options.progress(++done, steps);
            if (!read.ok()) return stop(read);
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
