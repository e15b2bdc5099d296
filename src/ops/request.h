#pragma once
// A "Записать данные" request as every face names it: the window's initial texts as defaults, the
// items of its lists, the inputs by key (the command line's options, a profile file's plan keys, the
// Python module's keyword arguments), and the report of what a computed press gives. One table, so
// the faces cannot drift apart from the window or from one another.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chip/plans.h"
#include "chip/register_words.h"

namespace ops {

/// The window's lists that a request names.
enum class ListId { Dsm, Icp, Pdp, Out, Trig, Repeat, Dir, RecProfile, ActProfile };

/// The window's initial texts: what a request holds where it names nothing.
chip::WriteDataInputs defaultInputs();
/// The window starts in fixed-frequency mode.
inline constexpr chip::Mode kDefaultMode = chip::Mode::Fixed;

/// The items of a list, in the window's order.
std::span<const std::string> listItems(ListId list);
/// The label the window shows beside a list (the trigger and repeat lists have none of their own; they
/// get a name of their role).
std::string_view listLabel(ListId list);
/// The control's name in the window ("CBoxDSM").
std::string_view listControl(ListId list);

/// A text, or the Russian message that says why there is none.
struct Resolved {
    std::string text;
    std::string error;
    bool ok() const { return error.empty(); }
};

/// A list choice given as an item's text (for the charge-pump list "." may stand for ","), or as the
/// item's position from 0 in decimal digits; for the OUT list also "'0'", which the window's list does
/// not offer but accepts typed. Gives the item's text; anything else gives a message naming the list, after
/// `name` (what the user gave it as: "--dsm", "dsm") where there is one.
Resolved resolveListItem(ListId list, std::string_view given, std::string_view name = {});

/// The window's rule for a list's text: exactly one of its items as the code tables write them (no
/// position, no other separator, no blank or letter case of its own), or "'0'" for the OUT list, which the
/// chip defines though the list does not offer it. Gives the item, or the refusal that names the list.
Resolved exactListItem(ListId list, std::string_view text);
/// The list a window control ("CBoxIcp") stands for, or nullopt.
std::optional<ListId> listOfControl(std::string_view control);

/// A profile number as every face takes it typed: the window's rule (blanks around, leading zeros, 0..31).
struct ProfileArgument {
    std::optional<int> profile;
    std::string error;  ///< the one refusal text, naming what was given
    bool ok() const { return profile.has_value(); }
};
ProfileArgument parseProfileArgument(std::string_view text);

/// A profile and the trigger source of its write-profile word, as a read or a raw write takes them.
struct ProfileTarget {
    int profile = 0;
    int trigger = 0;    ///< ExtTrigger
    std::string error;  ///< the profile's refusal, else the trigger item's
    bool ok() const { return error.empty(); }
};
/// The profile by parseProfileArgument and the trigger by its list item ("Trig", text or position),
/// which `trigName` names in a refusal ("--trig" for pll-ctl, "trig" elsewhere).
ProfileTarget resolveProfileTarget(std::string_view profile, std::string_view trig,
                                   std::string_view trigName = "trig");

/// A profile number as the profile lists show it: "05".
std::string twoDigits(int profile);

/// Text between « and »: how every message quotes what the user gave.
std::string inQuotes(std::string_view text);
/// At most the first 40 characters of `text` (whole UTF-8 sequences), with "…" where it was cut: a
/// message quotes a value, never a megabyte of it.
std::string excerpt(std::string_view text);

/// "fixed", "lfm", "direct".
std::string_view modeName(chip::Mode mode);
std::optional<chip::Mode> parseMode(std::string_view name);

/// What an input key stands for.
enum class InputKind { Mode, Number, List };

/// One input of a request: the command line's option (without "--"), the profile file's plan key and
/// the Python module's keyword are all `key`.
struct InputKey {
    std::string_view key;
    InputKind kind;
    std::string_view control;   ///< the window's control ("TxtFout", "CBoxDSM"); empty for the mode
    std::string_view label;     ///< what the window calls it, for help texts and messages
    ListId list = ListId::Dsm;  ///< for InputKind::List
    /// Only LFM mode reads the input (deviation, step, duration, repeat, direction).
    bool lfmOnly = false;
};

/// Every input in the order the window's panel shows them: mode, fref, fpd, fout, dsm, icp, pdp, out,
/// trig, profile, dev, step, time, repeat, dir.
std::span<const InputKey> inputKeys();
/// The entry of `key`, or null.
const InputKey* findInputKey(std::string_view key);
/// The initial text of an input ("fixed" for the mode).
std::string defaultText(const InputKey& key);

/// Why a number given to a script face (pll-ctl, a profile file, the module's texts) is not a plain decimal
/// number, or "" when it is one. Plain: digits, blanks between them, at most one "," or "."; no sign,
/// exponent, letters or NaN; not zero and not empty, which the window would replace by its initial text. The
/// window keeps cleaning what a person typed; a script gets a refusal instead of another number.
std::string strictNumberProblem(std::string_view text);
/// The refusal of `text` given as `name` (what the user typed it as: "--fout", "fout") for `key`, naming the
/// name first and then the window's label; "" when strictNumberProblem finds nothing.
std::string strictNumberRefusal(std::string_view name, const InputKey& key, std::string_view text);

/// The inputs of one press and the mode it is made in.
struct WriteDataRequest {
    chip::WriteDataInputs inputs = defaultInputs();
    chip::Mode mode = kDefaultMode;
};

/// A request, or the message that says which given value is not one.
struct RequestResult {
    std::optional<WriteDataRequest> request;
    std::string error;
    bool ok() const { return request.has_value(); }
};

/// Builds a request from (key, value) pairs; keys not given keep the window's initial texts. Numbers are
/// passed as typed (the press cleans them exactly as the window does, either decimal separator);
/// list values are resolved by resolveListItem; "profile" is the profile list ("Запись в профиль").
/// An unknown key, an unknown mode or a value that is no list item gives a message and no request; the
/// message names the input as the user gave it, `prefix` and its key ("--dsm" for pll-ctl, "dsm" elsewhere).
RequestResult makeRequest(std::span<const std::pair<std::string, std::string>> given,
                          std::string_view prefix = {});

/// The decimal separator of the texts a press writes back wherever no window shows them (pll-ctl, the
/// module, profile files): the window's initial one.
inline constexpr char kPressDecimalSeparator = ',';

/// One register word of a report: its address and the word.
struct ReportWord {
    std::uint8_t address = 0;
    chip::RegisterWord word = 0;
    bool operator==(const ReportWord&) const = default;
};

/// The sweep an LFM press programs, as the registers really give it.
struct SweepReport {
    double stepKHzRequested = 0, stepKHz = 0;            ///< frequency step: the word's value, kHz
    double deviationMHzRequested = 0, deviationMHz = 0;  ///< steps x step
    double durationUsRequested = 0, durationUs = 0;      ///< steps x dwell / Fpd
    int stepWord = 0;
    int steps = 0;        ///< SweepSteps
    int dwellCycles = 0;  ///< StepDwell: PFD cycles per step
    double dwellUs = 0;   ///< dwellCycles / Fpd
    bool repeat = false, down = false;
};

/// The pins a DIRECT press sets.
struct DirectReport {
    int refDivCode = 0;  ///< the reference is divided by 2^refDivCode
    double fpdMHz = 0;   ///< Fref / 2^refDivCode
    int divider = 0;     ///< NDirect, INT8..INT0
};

/// What a computed press gives, for every face to print or return: one computation.
struct PlanReport {
    chip::Mode mode = kDefaultMode;
    int profile = -1;  ///< -1 in DIRECT mode, which writes no profile
    int trigger = 0;   ///< ExtTrigger of the write-profile word
    double frefMHz = 0;
    double fpdRequestedMHz = 0;
    int R = 0;
    double fpdMHz = 0;  ///< actual PFD frequency Fref / R
    int N = 0;
    std::int32_t frac = 0;
    int prescalerCode = 0;
    int lowBand = 0;
    double foutRequestedMHz = 0;
    double foutActualMHz = 0;  ///< what the chip really makes: Fpd x (N + FRAC / 65535), or the DIRECT pins'
    double foutErrorHz = 0;    ///< actual minus requested, Hz
    std::optional<SweepReport> sweep;
    std::optional<DirectReport> direct;
    /// The register words in the order they are sent (none in DIRECT mode).
    std::vector<ReportWord> words;
    /// Every packet's leading bytes, in the order they are sent.
    std::vector<chip::PacketBytes> packets;
    /// The texts the window would show in its boxes after the press, by box.
    std::vector<chip::TextWrite> texts;
};

/// The report of a press that computed (plan.ok()); `mode` is the mode it was computed in.
PlanReport makePlanReport(const chip::WriteDataPlan& plan, chip::Mode mode);

/// One press computed from given texts: the request, the press and its report.
struct Press {
    std::optional<WriteDataRequest> request;  ///< nullopt when a given value is refused
    chip::WriteDataPlan plan;                 ///< the press; its error when it refuses the inputs
    PlanReport report;                        ///< when the press computed
    std::string error;  ///< the request's refusal, else the press's; "" when it computed
    bool ok() const { return error.empty(); }
};
/// makeRequest (with `prefix`), then the press, then its report.
Press computePress(std::span<const std::pair<std::string, std::string>> given, std::string_view prefix = {});
/// The press of a request already made, then its report. A refusal that names a box gives the input typed for
/// it first, `prefix` and its key and the text («--fpd «0,000001»: Недопустимое значение «Частота ФД, МГц»:
/// …»), then the window's message.
Press computePress(const WriteDataRequest& request, std::string_view prefix = {});

/// One line on what a "Записать данные" press that reached the board programmed, from its report:
/// "Профиль 03: записано 11 слов; частота 2450,700008 МГц (+7,6 Гц)", with the actual step, dwell and
/// sweep time in LFM mode and the pins in DIRECT mode. `separator` is the user's decimal separator.
std::string writeSummary(const PlanReport& report, int wordsSent, char separator);
/// "1 слово", "3 слова", "11 слов".
std::string wordsText(int count);

/// "R00" .. "R0C".
std::string registerName(std::uint8_t address);
/// The address of "R00" .. "R0C" (exact, upper case), or nullopt for anything else.
std::optional<std::uint8_t> parseRegisterName(std::string_view name);
/// Six upper-case hex digits.
std::string wordText(chip::RegisterWord word);
/// Exactly six hex digits (either case), or nullopt.
std::optional<chip::RegisterWord> parseWordText(std::string_view text);
/// The refusal of a raw word given for register `address` that carries another register's address in its
/// top nibble ("R02: слово 100000 начинается с адреса 1, а не 02."), or "" when the two agree.
std::string wordAddressMismatch(std::uint8_t address, chip::RegisterWord word);

/// The refusal of a raw word given for `profile` that would do more than fill one of its registers: an
/// R00 word the board takes for one of its commands (first byte 01, 02, 04 or 05), R09 (it makes a
/// profile the running one), an R07 that selects another profile. "" for any other word. Profile files
/// and write-regs refuse these alike; write-regs --raw sends them as the window's map does.
std::string profileWordRefusal(int profile, std::uint8_t address, chip::RegisterWord word);
/// What such a word does when sent ("питание микросхемы отключено", "включён профиль 05"), "" for a
/// word that only fills its register.
std::string rawWordEffect(std::uint8_t address, chip::RegisterWord word);

/// The order raw register rows go out in a profile write: row 07 first, so a write-profile word among them
/// takes over from the one chosen by number; row 09 last.
inline constexpr std::array<std::uint8_t, 12> kRowWriteOrder{0x7, 0x0, 0x2, 0x4, 0x6, 0x8,
                                                             0xA, 0xC, 0x1, 0x3, 0x5, 0x9};

/// Raw register rows for one profile, as `write-regs` and the module's `write_regs` take them.
class RegisterRows {
  public:
    /// Takes one row; the refusal when its word carries another register's address or the register was
    /// given before, else "".
    std::string add(std::uint8_t address, chip::RegisterWord word);
    /// The words in kRowWriteOrder.
    std::vector<chip::RegisterWord> inWriteOrder() const;

  private:
    std::map<std::uint8_t, chip::RegisterWord> rows_;
};

/// "0F 70 00 00": the packet's leading bytes.
std::string packetText(const chip::PacketBytes& packet);

}  // namespace ops
