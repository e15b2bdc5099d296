// The command table: each header pattern with what its setting and its query do. Settings change the
// message's copy of the instrument's inputs by the same keys as pll-ctl's options; board requests call
// the operations layer as pll-ctl's commands do.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/scpi/scpi_message.h"
#include "chip/register_words.h"
#include "ops/messages.h"
#include "ops/request.h"
#include "pll_version.h"

namespace scpi {
namespace {

using Handler = void (*)(Message&, const Unit&);

// One row of the command table; a null handler for the form asked makes dispatch answer undefined
// header.
struct Command {
    std::string_view pattern;  ///< SCPI's notation: [optional nodes], alternatives with '|'
    Handler set;               ///< null: no setting form
    Handler query;             ///< null: no query form
};

// --- parameters -----------------------------------------------------------------------------------------

/// Exactly `n` parameters, else -109 or -108.
bool arity(Message& m, const Unit& u, std::size_t n) {
    // Too few and too many are told apart: a setting given no value fails as missing, and a query
    // given one fails as not allowed.
    if (u.params.size() < n) {
        m.fail(kMissingParameter, m.header());
        return false;
    }
    if (u.params.size() > n) {
        m.fail(kParameterNotAllowed, m.header());
        return false;
    }
    return true;
}

/// What a number is measured in: the window's unit and the suffixes SCPI allows (the first is the default).
struct Quantity {
    // Each suffix's number is its power of ten of the SI unit; the empty suffix takes a bare
    // number in the SI unit itself.
    long windowExponent;  ///< the window's unit as a power of ten of the SI unit
    std::array<std::pair<std::string_view, long>, 5> suffixes;
};
constexpr Quantity kFrequency{6, {{{"", 0}, {"HZ", 0}, {"KHZ", 3}, {"MHZ", 6}, {"GHZ", 9}}}};  // MHz
constexpr Quantity kStep{3, {{{"", 0}, {"HZ", 0}, {"KHZ", 3}, {"MHZ", 6}, {"GHZ", 9}}}};       // kHz
constexpr Quantity kTime{-6, {{{"", 0}, {"S", 0}, {"MS", -3}, {"US", -6}, {"S", 0}}}};         // µs

/// A numeric parameter as the window's text of `key` in its unit ("2450,7"), refused as a script face
/// refuses a number; nullopt after a refusal.
std::optional<std::string> numberText(Message& m, const Param& p, const Quantity& q, std::string_view key) {
    if (p.kind != Param::Kind::Numeric) {
        m.fail(kDataTypeError, m.header() + ": a number is needed");
        return std::nullopt;
    }
    // The suffix must equal one listed for the quantity exactly; an unlisted one is an invalid
    // suffix.
    const auto suffix = std::find_if(q.suffixes.begin(), q.suffixes.end(),
                                     [&](const auto& s) { return s.first == p.suffix; });
    if (suffix == q.suffixes.end()) {
        m.fail(kInvalidSuffix, m.header() + " " + ops::excerpt(p.suffix));
        return std::nullopt;
    }
    const std::optional<Decimal> value = Decimal::parse(p.text);
    if (!value) {
        m.fail(kSyntaxError, m.header());
        return std::nullopt;
    }
    // Shifting by the suffix's power less the window's converts to the window's unit. For example,
    // 2.45GHZ shifts by 9 - 6 = 3 to 2450 MHz, and a bare 2450000000 shifts by 0 - 6 to the same
    // 2450.
    const Decimal inWindowUnit = value->shifted(suffix->second - q.windowExponent);
    // No input of the window goes beyond 30 digits either side of the separator.
    if (value->negative || inWindowUnit.integerDigits() > 30 || inWindowUnit.exponent < -30) {
        m.fail(kDataOutOfRange, m.header() + " " + ops::excerpt(p.text + p.suffix));
        return std::nullopt;
    }
    // Written with the window's decimal separator, the text then goes through the same strict
    // refusal the window applies to that input, so SCPI accepts no value the window would not.
    const std::string text = inWindowUnit.plain(ops::kPressDecimalSeparator);
    if (std::string refusal = ops::strictNumberRefusal(m.header(), *ops::findInputKey(key), text);
        !refusal.empty()) {
        m.fail(kDataOutOfRange, refusal);
        return std::nullopt;
    }
    return text;
}

/// A setting's text in the window's unit as NR3 in the SI unit.
std::string numberAnswer(const std::string& text, const Quantity& q) {
    // Reverses numberText: the window text shifted by the window's exponent gives the SI value, so
    // 2450 MHz becomes 2.45e9 Hz, written as NR3. A text that does not parse answers 9.91E+37.
    const std::optional<Decimal> value = Decimal::parsePlain(text);
    return value ? value->shifted(q.windowExponent).nr3() : "9.91E+37";
}

std::optional<bool> boolean(Message& m, const Param& p) {
    // Accepts the mnemonics ON and OFF or a bare 0 or 1. A quoted string is the wrong data type;
    // anything else, such as 2, 1HZ or YES, is an illegal value.
    if (p.kind == Param::Kind::Character && (p.text == "ON" || p.text == "OFF")) return p.text == "ON";
    if (p.kind == Param::Kind::Numeric && p.suffix.empty() && (p.text == "0" || p.text == "1"))
        return p.text == "1";
    m.fail(p.kind == Param::Kind::String ? kDataTypeError : kIllegalParameterValue,
           m.header() + ": ON, OFF, 1 or 0");
    return std::nullopt;
}

/// A mnemonic among `choices` (long forms; the short form is their upper-case letters), by its index.
std::optional<std::size_t> choice(Message& m, const Param& p,
                                  std::initializer_list<std::string_view> choices) {
    if (p.kind != Param::Kind::Character) {
        m.fail(kDataTypeError, m.header());
        return std::nullopt;
    }
    // Each choice yields a long form, upper-cased, and a short form of its capitals only: FIXed
    // matches FIXED or FIX, while UTF8 matches only UTF8. The result is the position in choices,
    // which callers map to an item.
    std::size_t i = 0;
    for (std::string_view c : choices) {
        std::string longForm, shortForm;
        for (char ch : c) {
            longForm += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
            if (!(ch >= 'a' && ch <= 'z')) shortForm += ch;
        }
        if (p.text == longForm || p.text == shortForm) return i;
        ++i;
    }
    m.fail(kIllegalParameterValue, m.header() + " " + ops::excerpt(p.text));
    return std::nullopt;
}

/// A whole number or a quoted text as the text a face's user would type.
std::optional<std::string> itemText(Message& m, const Param& p) {
    // Strings pass as typed. A number without a suffix must come out whole through
    // wholeUpTo(1000000) and is rewritten as plain digits, so the list code sees what a user would
    // type.
    if (p.kind == Param::Kind::String) return p.text;
    if (p.kind == Param::Kind::Numeric && p.suffix.empty()) {
        if (const std::optional<Decimal> value = Decimal::parse(p.text)) {
            if (std::optional<long> whole = value->wholeUpTo(1000000)) return std::to_string(*whole);
        }
        m.fail(kIllegalParameterValue, m.header() + " " + ops::excerpt(p.text));
        return std::nullopt;
    }
    // A number with a suffix is an invalid suffix; a character mnemonic is the wrong data type.
    m.fail(p.kind == Param::Kind::Numeric ? kInvalidSuffix : kDataTypeError, m.header());
    return std::nullopt;
}

std::optional<int> profileNumber(Message& m, const Param& p) {
    const std::optional<std::string> text = itemText(m, p);
    if (!text) return std::nullopt;
    // The text is checked as pll-ctl's profile argument is, and its error becomes the refusal's
    // detail.
    const ops::ProfileArgument profile = ops::parseProfileArgument(*text);
    if (!profile.ok()) {
        m.fail(kDataOutOfRange, profile.error);
        return std::nullopt;
    }
    return profile.profile;
}

// --- settings ---------------------------------------------------------------------------------------------

/// A number setting of `key`, and its query (the setting as given, in the SI unit).
template <const char* key, const Quantity& q>
void setNumber(Message& m, const Unit& u) {
    // Only an accepted value reaches the pending settings; after a refusal they stay as they were.
    if (!arity(m, u, 1)) return;
    if (std::optional<std::string> text = numberText(m, u.params[0], q, key)) {
        m.pending().inputs[key] = *text;
        m.changed();
    }
}
template <const char* key, const Quantity& q>
void queryNumber(Message& m, const Unit& u) {
    // Answers the stored text converted back to the SI unit, not anything computed from the plan.
    if (arity(m, u, 0)) m.answer(numberAnswer(m.pending().inputs[key], q));
}

template <const char* key, ops::ListId list>
void setList(Message& m, const Unit& u) {
    if (!arity(m, u, 1)) return;
    const std::optional<std::string> text = itemText(m, u.params[0]);
    if (!text) return;
    // The input stores the resolved item's text, not the text as typed.
    const ops::Resolved item = ops::resolveListItem(list, *text, m.header());
    if (!item.ok()) return m.fail(kIllegalParameterValue, item.error);
    m.pending().inputs[key] = item.text;
    m.changed();
}
/// A list's item by its position (ASCII, whatever the item's text), or its text quoted where the list
/// does not offer it ("'0'" typed into OUT).
template <const char* key, ops::ListId list>
void queryList(Message& m, const Unit& u) {
    if (!arity(m, u, 0)) return;
    const std::string& text = m.pending().inputs[key];
    const auto items = ops::listItems(list);
    const auto at = std::find(items.begin(), items.end(), text);
    // Positions count from 0 in listItems order. A stored text not among the items is answered
    // quoted and reduced to ASCII.
    m.answer(at != items.end() ? std::to_string(at - items.begin()) : "\"" + asciiText(text) + "\"");
}

// Template arguments of type const char* must name objects with static storage, which is why the
// keys are arrays here rather than literals in the table.
constexpr char kFref[] = "fref", kFpd[] = "fpd", kFout[] = "fout", kDev[] = "dev", kStepKey[] = "step",
               kTimeKey[] = "time", kDsm[] = "dsm", kIcp[] = "icp", kPdp[] = "pdp", kOut[] = "out",
               kTrig[] = "trig", kProfile[] = "profile";

void setProfile(Message& m, const Unit& u) {
    if (!arity(m, u, 1)) return;
    if (const std::optional<int> profile = profileNumber(m, u.params[0])) {
        // Stored as the two-digit form of the number.
        m.pending().inputs[kProfile] = ops::twoDigits(*profile);
        m.changed();
    }
}
void queryProfile(Message& m, const Unit& u) {
    if (!arity(m, u, 0)) return;
    const ops::ProfileArgument p = ops::parseProfileArgument(m.pending().inputs[kProfile]);
    // A stored text that does not parse answers 0.
    m.answer(std::to_string(p.profile.value_or(0)));
}

/// The output frequency the plan in force makes, in Hz; SCPI's not-a-number when the settings compute none.
void queryFrequency(Message& m, const Unit& u) {
    if (!arity(m, u, 0)) return;
    const ops::Press press = ops::computePress(m.pending().given());
    // The plan is computed from the pending settings at each query; a successful one gives its
    // actual output in MHz, times 1e6 for Hz.
    m.answer(press.ok() ? nr3(press.report.foutActualMHz * 1e6) : "9.91E+37");
}

void setMode(chip::Mode mode, Message& m) {
    m.pending().inputs["mode"] = std::string(ops::modeName(mode));
    m.changed();
}
void setFrequencyMode(Message& m, const Unit& u) {
    if (!arity(m, u, 1)) return;
    // CW and FIXed (positions 0 and 1) both select Fixed, and only SWEep selects Lfm. Direct mode
    // is set only through PLL:MODE, though this query reports it as DIR.
    if (const auto c = choice(m, u.params[0], {"CW", "FIXed", "SWEep"}))
        setMode(*c == 2 ? chip::Mode::Lfm : chip::Mode::Fixed, m);
}
void queryFrequencyMode(Message& m, const Unit& u) {
    if (!arity(m, u, 0)) return;
    const auto mode = ops::parseMode(m.pending().inputs["mode"]);
    // Any mode other than Lfm or Direct answers CW.
    m.answer(mode == chip::Mode::Lfm ? "SWE" : mode == chip::Mode::Direct ? "DIR" : "CW");
}
void setPllMode(Message& m, const Unit& u) {
    if (!arity(m, u, 1)) return;
    // Positions 0, 1 and 2 map to Fixed, Lfm and Direct in that order.
    if (const auto c = choice(m, u.params[0], {"FIXed", "LFM", "DIRect"}))
        setMode(*c == 0 ? chip::Mode::Fixed : *c == 1 ? chip::Mode::Lfm : chip::Mode::Direct, m);
}
void queryPllMode(Message& m, const Unit& u) {
    if (!arity(m, u, 0)) return;
    const auto mode = ops::parseMode(m.pending().inputs["mode"]);
    m.answer(mode == chip::Mode::Lfm ? "LFM" : mode == chip::Mode::Direct ? "DIR" : "FIX");
}

/// A two-item list set by a mnemonic or a boolean: the item at `index`.
void setItemAt(Message& m, const char* key, ops::ListId list, std::size_t index) {
    // index comes from choice() or a boolean and is taken as a position in the list, so the list's
    // order must match the order of the mnemonics offered.
    m.pending().inputs[key] = ops::listItems(list)[index];
    m.changed();
}
// The stored text's position in the list; a text not in it gives the list's size.
std::size_t itemIndex(Message& m, const char* key, ops::ListId list) {
    const auto items = ops::listItems(list);
    return static_cast<std::size_t>(std::find(items.begin(), items.end(), m.pending().inputs[key]) -
                                    items.begin());
}

void setDirection(Message& m, const Unit& u) {
    if (!arity(m, u, 1)) return;
    if (const auto c = choice(m, u.params[0], {"UP", "DOWN"})) setItemAt(m, "dir", ops::ListId::Dir, *c);
}
void queryDirection(Message& m, const Unit& u) {
    // Only position 0 answers UP; any other, including a text not in the list, answers DOWN.
    if (arity(m, u, 0)) m.answer(itemIndex(m, "dir", ops::ListId::Dir) == 0 ? "UP" : "DOWN");
}
// The repeat list: «Повторять» first, «Однократный» second.
void setRepeat(Message& m, const Unit& u) {
    if (!arity(m, u, 1)) return;
    // ON or 1 picks position 0, and OFF or 0 picks position 1.
    if (const auto on = boolean(m, u.params[0])) setItemAt(m, "repeat", ops::ListId::Repeat, *on ? 0 : 1);
}
void queryRepeat(Message& m, const Unit& u) {
    // Position 0 answers 1; anything else, including a text not in the list, answers 0.
    if (arity(m, u, 0)) m.answer(itemIndex(m, "repeat", ops::ListId::Repeat) == 0 ? "1" : "0");
}

// "Внешний генератор Fоп": clearing it puts the reference frequency back to its initial text.
void setReferenceSource(Message& m, const Unit& u) {
    if (!arity(m, u, 1)) return;
    const auto c = choice(m, u.params[0], {"INTernal", "EXTernal"});
    if (!c) return;
    m.pending().externalReference = *c == 1;
    // EXTernal keeps whatever reference frequency is set; INTernal also restores fref's default
    // text.
    if (*c == 0) m.pending().inputs["fref"] = ops::defaultText(*ops::findInputKey("fref"));
    m.changed();
}
void queryReferenceSource(Message& m, const Unit& u) {
    if (arity(m, u, 0)) m.answer(m.pending().externalReference ? "EXT" : "INT");
}

void setWrite(Message& m, const Unit& u) {
    // Takes no parameter and touches no input; it only calls changed() with the settings as they
    // stand.
    if (arity(m, u, 0)) m.changed();
}

// --- board requests ---------------------------------------------------------------------------------------

void setOutput(Message& m, const Unit& u) {
    if (!arity(m, u, 1)) return;
    const std::optional<bool> on = boolean(m, u.params[0]);
    if (!on) return;
    // The pending power state changes at once, so OUTPut? answers the setting even when the board
    // is not usable and no request is sent; the board request waits for the deferred step.
    m.pending().power = *on;
    m.later([on = *on](Message& msg) -> std::optional<std::string> {
        if (msg.boardUsable()) msg.done(msg.board().request([&](ops::Operations& o) { return o.power(on); }));
        return std::nullopt;
    });
}
void queryOutput(Message& m, const Unit& u) {
    if (arity(m, u, 0)) m.answer(m.pending().power ? "1" : "0");
}

void setExternal(Message& m, const Unit& u) {
    if (!arity(m, u, 1)) return;
    const std::optional<bool> on = boolean(m, u.params[0]);
    if (!on) return;
    // As with OUTPut, the setting is recorded at once and the board request is deferred and sent
    // only to a usable board.
    m.pending().external = *on;
    m.later([on = *on](Message& msg) -> std::optional<std::string> {
        if (msg.boardUsable())
            msg.done(msg.board().request([&](ops::Operations& o) { return o.externalControl(on); }));
        return std::nullopt;
    });
}
void queryExternal(Message& m, const Unit& u) {
    if (arity(m, u, 0)) m.answer(m.pending().external ? "1" : "0");
}

void setActivate(Message& m, const Unit& u) {
    if (!arity(m, u, 1)) return;
    // Activation changes no pending setting; only the board request is deferred.
    const std::optional<int> profile = profileNumber(m, u.params[0]);
    if (!profile) return;
    m.later([profile = *profile](Message& msg) -> std::optional<std::string> {
        if (msg.boardUsable())
            msg.done(msg.board().request([&](ops::Operations& o) { return o.activateProfile(profile); }));
        return std::nullopt;
    });
}

/// The profile and the trigger of a raw write or a read: the trigger item given after the profile's other
/// parameters, else the PLL:TRIGger setting.
std::optional<ops::ProfileTarget> target(Message& m, const Param& p, const Param* trig) {
    const std::optional<std::string> text = itemText(m, p);
    if (!text) return std::nullopt;
    // A trigger given as a parameter replaces the PLL:TRIGger setting. A trigger parameter that
    // itemText refuses stops here, with its failure already recorded.
    std::optional<std::string> trigText = m.pending().inputs["trig"];
    if (trig) trigText = itemText(m, *trig);
    if (!trigText) return std::nullopt;
    ops::ProfileTarget t = ops::resolveProfileTarget(*text, *trigText, m.header());
    if (!t.ok()) {
        m.fail(kDataOutOfRange, t.error);
        return std::nullopt;
    }
    return t;
}

// "Записать профиль": rows "R00=000002 R02=200090", refused as pll-ctl write-regs refuses them.
void setRegisters(Message& m, const Unit& u) {
    // Three parameters require three, and any other count requires two, so one parameter fails as
    // missing and four as not allowed.
    if (!arity(m, u, u.params.size() == 3 ? 3 : 2)) return;
    const std::optional<ops::ProfileTarget> t =
        target(m, u.params[0], u.params.size() == 3 ? &u.params[2] : nullptr);
    if (!t) return;
    if (u.params[1].kind != Param::Kind::String)
        return m.fail(kDataTypeError, m.header() + ": rows in quotes");
    ops::RegisterRows rows;
    std::string all = u.params[1].text;
    // Commas and spaces both separate rows, and empty pieces from doubled separators are skipped.
    // For example, "R00=000002, R02=200090" splits into R00=000002, an empty piece and R02=200090.
    std::replace(all.begin(), all.end(), ',', ' ');
    for (std::size_t pos = 0; pos < all.size();) {
        const std::size_t end = std::min(all.find(' ', pos), all.size());
        const std::string row = all.substr(pos, end - pos);
        pos = end + 1;
        if (row.empty()) continue;
        const std::size_t eq = row.find('=');
        const auto address =
            eq == std::string::npos ? std::nullopt : ops::parseRegisterName(row.substr(0, eq));
        // A row without '=' has no address and stops here, before eq is used.
        if (!address) return m.fail(kIllegalParameterValue, ops::messages::rowForm(row));
        const auto word = ops::parseWordText(row.substr(eq + 1));
        if (!word) return m.fail(kIllegalParameterValue, ops::messages::rowWord(row));
        // Each row is checked on its own and against the target profile before anything is queued;
        // the first bad row refuses the whole unit, and nothing is written.
        if (std::string error = rows.add(*address, *word); !error.empty())
            return m.fail(kIllegalParameterValue, ops::messages::rowRefused(row, error));
        if (std::string refusal = ops::profileWordRefusal(t->profile, *address, *word); !refusal.empty())
            return m.fail(kDataOutOfRange, ops::messages::rowRefused(row, refusal));
    }
    // The target and the rows in write order are captured by value for the deferred request.
    m.later([t = *t, words = rows.inWriteOrder()](Message& msg) -> std::optional<std::string> {
        if (msg.boardUsable()) {
            msg.done(msg.board().request(
                [&](ops::Operations& o) { return o.writeRegisters(t.profile, t.trigger, words); }));
        }
        return std::nullopt;
    });
}

// "Считать профиль": the twelve words as one string, "R00=000002,R01=100000,…".
void queryRegisters(Message& m, const Unit& u) {
    // Two parameters require two, and any other count requires one, as in setRegisters.
    if (!arity(m, u, u.params.size() == 2 ? 2 : 1)) return;
    const std::optional<ops::ProfileTarget> t =
        target(m, u.params[0], u.params.size() == 2 ? &u.params[1] : nullptr);
    if (!t) return;
    m.later([t = *t](Message& msg) -> std::optional<std::string> {
        std::string rows;
        if (msg.boardUsable()) {
            const ops::Outcome o = msg.board().request([&](ops::Operations& ops) {
                return ops.readProfile(t.profile, t.trigger,
                                       [&](std::uint8_t address, const std::array<std::uint8_t, 3>& bytes) {
                                           rows += (rows.empty() ? "" : ",") + ops::registerName(address) +
                                                   "=" + ops::wordText(chip::wordFromBytes(bytes));
                                       });
            });
            // A failed read answers an empty string, as does a board that is not usable; a partial
            // set of rows is never returned.
            if (!msg.done(o)) rows.clear();
        }
        return "\"" + rows + "\"";
    });
}

// --- IEEE 488.2 common commands and SYSTem ----------------------------------------------------------------

void queryIdentity(Message& m, const Unit& u) {
    if (!arity(m, u, 0)) return;
    m.later([](Message& msg) -> std::optional<std::string> {
        // The serial is read when the deferred step runs; an empty one is answered as 0.
        const std::string serial = msg.board().serial();
        return std::string("pll-panel,5712VCh6R evaluation board,") + (serial.empty() ? "0" : serial) + "," +
               pll::kVersion;
    });
}

// The window's initial settings; the board states stay as last set, since *RST sends nothing.
void reset(Message& m, const Unit& u) {
    if (!arity(m, u, 0)) return;
    // Only the inputs and the reference source return to their initial state; power and external
    // control stay as they were.
    Settings initial = Settings::initial();
    m.pending().inputs = initial.inputs;
    m.pending().externalReference = initial.externalReference;
}

void clearStatus(Message& m, const Unit& u) {
    if (!arity(m, u, 0)) return;
    m.later([](Message& msg) -> std::optional<std::string> {
        msg.session().clear();
        return std::nullopt;
    });
}

/// A register mask 0..255.
template <std::uint8_t Session::*reg>
void setMask(Message& m, const Unit& u) {
    // One template serves *ESE and *SRE through the pointer to the Session member. The mask must
    // be a bare whole number accepted by wholeUpTo(255); anything else is out of range.
    if (!arity(m, u, 1)) return;
    const Param& p = u.params[0];
    if (p.kind != Param::Kind::Numeric) return m.fail(kDataTypeError, m.header());
    if (!p.suffix.empty()) return m.fail(kInvalidSuffix, m.header());
    const std::optional<Decimal> value = Decimal::parse(p.text);
    const std::optional<long> mask = value ? value->wholeUpTo(255) : std::nullopt;
    if (!mask) return m.fail(kDataOutOfRange, m.header() + " " + ops::excerpt(p.text));
    m.later([mask = static_cast<std::uint8_t>(*mask)](Message& msg) -> std::optional<std::string> {
        msg.session().*reg = mask;
        return std::nullopt;
    });
}
template <std::uint8_t Session::*reg>
void queryMask(Message& m, const Unit& u) {
    if (!arity(m, u, 0)) return;
    m.later([](Message& msg) -> std::optional<std::string> { return std::to_string(msg.session().*reg); });
}

void queryEventStatus(Message& m, const Unit& u) {
    if (!arity(m, u, 0)) return;
    m.later([](Message& msg) -> std::optional<std::string> {
        // Reading the event status register clears it: std::exchange returns the old value and
        // leaves 0.
        return std::to_string(std::exchange(msg.session().esr, 0));
    });
}

void queryStatusByte(Message& m, const Unit& u) {
    if (!arity(m, u, 0)) return;
    m.later([](Message& msg) -> std::optional<std::string> {
        return std::to_string(msg.session().statusByte());
    });
}

void operationComplete(Message& m, const Unit& u) {
    if (!arity(m, u, 0)) return;
    m.later([](Message& msg) -> std::optional<std::string> {
        // Bit 0 of the event status register, the operation-complete bit.
        msg.session().esr |= 0x01;
        return std::nullopt;
    });
}
// Requests run to their end before the next unit, so every operation is complete when this is reached.
void queryOperationComplete(Message& m, const Unit& u) {
    if (arity(m, u, 0)) m.later([](Message&) -> std::optional<std::string> { return "1"; });
}
void wait(Message& m, const Unit& u) {
    // Only the parameter count is checked, since nothing is left to wait for.
    arity(m, u, 0);
}

void querySelfTest(Message& m, const Unit& u) {
    // Answers 0 when a board is present and 1 when not.
    if (arity(m, u, 0))
        m.later([](Message& msg) -> std::optional<std::string> { return msg.board().present() ? "0" : "1"; });
}

// Formats as code,"text", with any queued detail after a semicolon, written in UTF-8 quoting or
// reduced to ASCII according to the session's encoding.
std::string errorAnswer(const Session& s, const QueuedError& e) {
    std::string text(errorText(e.code));
    if (!e.detail.empty()) text += ";" + (s.utf8 ? quotedText(e.detail) : asciiText(e.detail));
    return std::to_string(e.code) + ",\"" + text + "\"";
}
void queryError(Message& m, const Unit& u) {
    if (!arity(m, u, 0)) return;
    m.later([](Message& msg) -> std::optional<std::string> {
        const std::optional<QueuedError> e = msg.session().popError();
        // An empty queue answers a default-built QueuedError.
        return errorAnswer(msg.session(), e.value_or(QueuedError{}));
    });
}
void queryErrorCount(Message& m, const Unit& u) {
    if (!arity(m, u, 0)) return;
    m.later([](Message& msg) -> std::optional<std::string> {
        return std::to_string(msg.session().queue().size());
    });
}
void queryVersion(Message& m, const Unit& u) {
    // The SCPI version this table follows, fixed.
    if (arity(m, u, 0)) m.answer("1999.0");
}

void setEncoding(Message& m, const Unit& u) {
    if (!arity(m, u, 1)) return;
    const auto c = choice(m, u.params[0], {"ASCii", "UTF8"});
    if (!c) return;
    // The encoding is a session setting, changed when the deferred step runs; errorAnswer uses it
    // for error details.
    m.later([utf8 = *c == 1](Message& msg) -> std::optional<std::string> {
        msg.session().utf8 = utf8;
        return std::nullopt;
    });
}
void queryEncoding(Message& m, const Unit& u) {
    if (!arity(m, u, 0)) return;
    m.later([](Message& msg) -> std::optional<std::string> { return msg.session().utf8 ? "UTF8" : "ASC"; });
}

// Patterns are tried in this order, and the first whose form matches wins. FREQuency[:CW|:FIXed]
// cannot take FREQuency:STARt, because its optional last node accepts only CW or FIXed.
const Command kCommands[] = {
    {"*IDN", nullptr, queryIdentity},
    {"*RST", reset, nullptr},
    {"*CLS", clearStatus, nullptr},
    {"*ESE", setMask<&Session::ese>, queryMask<&Session::ese>},
    {"*ESR", nullptr, queryEventStatus},
    {"*SRE", setMask<&Session::sre>, queryMask<&Session::sre>},
    {"*STB", nullptr, queryStatusByte},
    {"*OPC", operationComplete, queryOperationComplete},
    {"*WAI", wait, nullptr},
    {"*TST", nullptr, querySelfTest},
    {"SYSTem:ERRor[:NEXT]", nullptr, queryError},
    {"SYSTem:ERRor:COUNt", nullptr, queryErrorCount},
    {"SYSTem:VERSion", nullptr, queryVersion},
    {"[SOURce:]FREQuency[:CW|:FIXed]", setNumber<kFout, kFrequency>, queryFrequency},
    {"[SOURce:]FREQuency:STARt", setNumber<kFout, kFrequency>, queryNumber<kFout, kFrequency>},
    {"[SOURce:]FREQuency:SPAN", setNumber<kDev, kFrequency>, queryNumber<kDev, kFrequency>},
    {"[SOURce:]FREQuency:MODE", setFrequencyMode, queryFrequencyMode},
    {"[SOURce:]SWEep:STEP", setNumber<kStepKey, kStep>, queryNumber<kStepKey, kStep>},
    {"[SOURce:]SWEep:TIME", setNumber<kTimeKey, kTime>, queryNumber<kTimeKey, kTime>},
    {"[SOURce:]SWEep:DIRection", setDirection, queryDirection},
    {"OUTPut[:STATe]", setOutput, queryOutput},
    {"[SOURce:]ROSCillator:SOURce", setReferenceSource, queryReferenceSource},
    {"[SOURce:]ROSCillator:EXTernal:FREQuency", setNumber<kFref, kFrequency>, queryNumber<kFref, kFrequency>},
    {"PLL:MODE", setPllMode, queryPllMode},
    {"PLL:FPD", setNumber<kFpd, kFrequency>, queryNumber<kFpd, kFrequency>},
    {"PLL:DSM", setList<kDsm, ops::ListId::Dsm>, queryList<kDsm, ops::ListId::Dsm>},
    {"PLL:ICP", setList<kIcp, ops::ListId::Icp>, queryList<kIcp, ops::ListId::Icp>},
    {"PLL:PDP", setList<kPdp, ops::ListId::Pdp>, queryList<kPdp, ops::ListId::Pdp>},
    {"PLL:OUT", setList<kOut, ops::ListId::Out>, queryList<kOut, ops::ListId::Out>},
    {"PLL:TRIGger", setList<kTrig, ops::ListId::Trig>, queryList<kTrig, ops::ListId::Trig>},
    {"PLL:PROFile", setProfile, queryProfile},
    {"PLL:REPeat", setRepeat, queryRepeat},
    {"PLL:WRITe", setWrite, nullptr},
    {"PLL:ACTivate", setActivate, nullptr},
    {"PLL:EXTernal[:STATe]", setExternal, queryExternal},
    {"PLL:REGister:WRITe", setRegisters, nullptr},
    {"PLL:REGister:READ", nullptr, queryRegisters},
    {"PLL:ENCoding", setEncoding, queryEncoding},
};

/// One node of a pattern: its forms, and whether it may be left out.
struct Slot {
    std::vector<std::pair<std::string, std::string>> names;  ///< (short, long), upper case
    bool optional = false;
};

// Turns a pattern into slots: a leading '*' is dropped, colons separate nodes, a bracketed part
// becomes an optional slot and '|' separates alternatives. For example,
// "[SOURce:]FREQuency[:CW|:FIXed]" gives an optional SOUR/SOURCE, a required FREQ/FREQUENCY and an
// optional CW or FIX/FIXED.
std::vector<Slot> compile(std::string_view pattern) {
    std::vector<Slot> slots;
    auto names = [](std::string_view text) {
        std::vector<std::pair<std::string, std::string>> out;
        std::string shortForm, longForm;
        auto flush = [&] {
            if (!longForm.empty()) out.emplace_back(shortForm, longForm);
            shortForm.clear();
            longForm.clear();
        };
        for (char c : text) {
            if (c == '|') {
                flush();
            } else if (c != ':') {
                // Lower-case letters belong to the long form only, and everything else to both, so
                // UTF8 has a single form.
                const bool lower = c >= 'a' && c <= 'z';
                longForm += lower ? static_cast<char>(c - 'a' + 'A') : c;
                if (!lower) shortForm += c;
            }
        }
        flush();
        return out;
    };
    std::size_t pos = pattern.front() == '*' ? 1 : 0;
    while (pos < pattern.size()) {
        if (pattern[pos] == ':') {
            ++pos;
            continue;
        }
        if (pattern[pos] == '[') {
            const std::size_t end = pattern.find(']', pos);
            slots.push_back({names(pattern.substr(pos + 1, end - pos - 1)), true});
            pos = end + 1;
        } else {
            const std::size_t end = std::min(pattern.find_first_of(":[", pos), pattern.size());
            slots.push_back({names(pattern.substr(pos, end - pos)), false});
            pos = end;
        }
    }
    return slots;
}

// A backtracking match: at each slot a node may take any of its forms if the rest then matches, or
// an optional slot may be skipped. With [SOURce:]FREQuency[:CW|:FIXed], the nodes FREQ skip slot
// 0, take slot 1, and skip the optional slot 2 at the end, giving true.
bool matches(const std::vector<Slot>& slots, std::size_t s, const std::vector<std::string>& nodes,
             std::size_t n) {
    // With every slot used, it is a match only if every node was used too.
    if (s == slots.size()) return n == nodes.size();
    if (n < nodes.size()) {
        for (const auto& [shortForm, longForm] : slots[s].names) {
            if ((nodes[n] == shortForm || nodes[n] == longForm) && matches(slots, s + 1, nodes, n + 1))
                return true;
        }
    }
    return slots[s].optional && matches(slots, s + 1, nodes, n);
}

struct Compiled {
    const Command* command;
    bool common;
    std::vector<Slot> slots;
};

const std::vector<Compiled>& table() {
    static const std::vector<Compiled> compiled = [] {
        std::vector<Compiled> out;
        // Compiled once, on the first call, from kCommands in order; common commands are those
        // whose pattern starts with '*'.
        for (const Command& c : kCommands) out.push_back({&c, c.pattern.front() == '*', compile(c.pattern)});
        return out;
    }();
    return compiled;
}

}  // namespace

// Resolves a unit to a handler. A unit that is neither common nor rooted continues the path of the
// previous header, as SCPI's compound headers do: after FREQ:STAR 1, a following SPAN 2 is looked
// up as FREQ:SPAN. A matched command with no handler for the form asked ends the search, and the
// unit fails as undefined header.
void dispatch(Message& message, const Unit& unit, std::vector<std::string>& path) {
    std::vector<std::string> nodes;
    if (!unit.common && !unit.rooted) nodes = path;
    nodes.insert(nodes.end(), unit.nodes.begin(), unit.nodes.end());
    for (const Compiled& c : table()) {
        if (c.common != unit.common || !matches(c.slots, 0, nodes, 0)) continue;
        const Handler handler = unit.query ? c.command->query : c.command->set;
        if (!handler) break;
        // The path changes only on a match, to all nodes but the last; common commands leave it
        // alone.
        if (!unit.common) path.assign(nodes.begin(), nodes.end() - 1);
        handler(message, unit);
        return;
    }
    message.fail(kUndefinedHeader, ops::excerpt(message.header()));
}

}  // namespace scpi
