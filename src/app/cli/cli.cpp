/*
 * Parses pll-ctl's command line with CLI11 into one shared Options and runs the chosen command
 * through a Runner. Each command comes from one table entry that adds its subcommand's options and
 * names the Runner method that runs it. The Runner builds the board, the link and the operations
 * only when a command first needs them, so refusals made through refusedWithoutBoard open nothing.
 * Every command ends in finish, which prints either JSON or text. checkedOutput then turns an
 * unwritten result into its own exit code. Board messages go to stderr as they come and are kept
 * for the JSON "messages" array.
 */
#include "app/cli/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

#include "app/cli/output.h"
#include "app/cli/progress_line.h"
#include "app/scpi/scpi_server.h"
#include "app/scpi/scpi_session.h"
#include "chip/numeric_text.h"
#include "link/board_choice.h"
#include "link/board_link.h"
#include "link/system_reason.h"
#include "ops/batch.h"
#include "ops/messages.h"
#include "ops/operations.h"
#include "ops/output_file.h"
#include "ops/profile_file.h"
#include "ops/request.h"
#include "pll_version.h"

namespace cli {
namespace {

using ops::pathFromUtf8;

// Appended to the help footer in run(). The numbers are plain text here, so they must be kept in
// step with the kExit constants the commands return.
constexpr const char* kExitCodesText =
    "Коды выхода:\n"
    "  0  выполнено\n"
    "  1  ошибка в командной строке\n"
    "  2  входные данные или файл отклонены, плате ничего не отправлено\n"
    "  3  ошибка платы: открытие, запись или чтение не удались, или плата пропала посреди запроса\n"
    "  4  плата не найдена (или нет библиотеки USB), ничего не отправлено\n"
    "  5  apply --verify: считанные регистры отличаются от файла\n"
    "  6  плата занята другой программой, ничего не отправлено\n"
    "  7  результат не записан: стандартный вывод или файл dump (плата уже прочитана)\n";

using ops::inQuotes;
using ops::statusName;
using ops::twoDigits;

/// Messages go to stderr as they happen, as the window shows them as they happen; --json also
/// collects them.
class ConsoleMessages final : public boardlink::MessageSink {
  public:
    // Runner passes the progress line's stream here, so messages and the progress line share one
    // stream.
    explicit ConsoleMessages(std::ostream& err) : err_(err) {}
    // The title is ignored, and CR is dropped from each CR LF pair: "a\r\nb" is stored and printed
    // as "a\nb".
    void showMessage(const std::string& text, const std::string& /*title*/ = {}) override {
        std::string t = text;
        // The window joins a message's lines with CR LF; a terminal wants LF.
        for (std::size_t p; (p = t.find("\r\n")) != std::string::npos;) t.erase(p, 1);
        // Kept in arrival order: base() copies the whole list into JSON, and boards() reports the
        // last one.
        all.push_back(t);
        // Flushed at once, so each message reaches stderr before anything the command prints
        // later.
        err_ << "pll-ctl: " << t << '\n' << std::flush;
    }
    std::vector<std::string> all;

  private:
    std::ostream& err_;
};

/// A fatal USB error does not end this program: the link stops making calls, the request reports
/// BoardError, and the command prints what it got done before it exits with code 3.
class RecordedEnd final : public boardlink::ProgramEnd {
  public:
    // Only the first code is kept, and later calls leave it unchanged.
    void endProgram(int exitCode) override {
        if (!code) code = exitCode;
    }
    std::optional<int> code;
};

/// The plan inputs of one subcommand: each option and the key it stands for.
struct PlanOptions {
    // One text per plan key, bound to a CLI11 option by addPlanOptions. That binding creates every
    // key's entry, which is why given() can use at().
    std::map<std::string, std::string> values;
    std::vector<std::pair<CLI::Option*, std::string>> options;

    // Returns only the options the user typed, in the order of ops::inputKeys() rather than the
    // command line. A key left untyped is absent from the list.
    std::vector<std::pair<std::string, std::string>> given() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& [option, key] : options) {
            if (option->count() > 0) out.emplace_back(key, values.at(key));
        }
        return out;
    }

    /// The refusal of the first number option that is no plain decimal number, or "". A script gets
    /// no cleaning: "1e3" or "NaN" would otherwise become another frequency and be sent.
    std::string strictNumbers() const {
        // Only keys whose kind is Number are checked, and the first refusal in table order wins.
        for (const auto& [key, value] : given()) {
            const ops::InputKey* k = ops::findInputKey(key);
            if (k && k->kind == ops::InputKind::Number) {
                if (std::string refusal = ops::strictNumberRefusal("--" + key, *k, value); !refusal.empty())
                    return refusal;
            }
        }
        return {};
    }
};

// One instance is bound to every subcommand's options before parsing. plan and write keep separate
// PlanOptions, so the two subcommands never share values.
struct Options {
    bool simulate = false, trace = false, json = false;
    /// --board as typed, when given.
    std::optional<std::string> boardOption;
    /// The serial number of the board every command talks to: --board, else PLL_BOARD ("" for device 0),
    /// resolved once for all commands (boardlink::chosenSerial).
    std::string board;
    PlanOptions plan, write;
    std::string profile;
    std::string state;
    std::string trig = ops::defaultInputs().trig;
    std::vector<std::string> rows;
    std::string file;
    std::string output;
    std::string profiles = "0-31";
    std::string activate;
    bool verify = false;
    bool raw = false;
    std::string listen = "127.0.0.1:5025";
    // 0 asks for any free port, which clients then learn from the portmapper.
    unsigned short vxi11Port = 0;
    std::string portmapper = "auto";
};

// The two profile lists are described as a range instead of 32 items. Other lists give each item's
// index before its text, since an item may also be given by number, e.g. "0 «a», 1 «b»".
std::string listHelp(ops::ListId list) {
    const auto items = ops::listItems(list);
    std::string s;
    if (list == ops::ListId::RecProfile || list == ops::ListId::ActProfile)
        return "«00» … «31» (или номер 0..31)";
    for (std::size_t i = 0; i < items.size(); ++i) {
        s += (i ? ", " : "") + std::to_string(i) + " " + inQuotes(items[i]);
    }
    if (list == ops::ListId::Out) s += "; а также «'0'»";
    return s;
}

// Adds one option per input key, so the options follow the same table that computePress reads. The
// help text depends on the kind of key, and lfm-only keys and the default value are noted.
void addPlanOptions(CLI::App& sub, PlanOptions& plan) {
    for (const ops::InputKey& k : ops::inputKeys()) {
        const std::string key(k.key);
        std::string help;
        std::string type;
        switch (k.kind) {
            case ops::InputKind::Mode:
                help = "режим: fixed (фиксированная частота), lfm (ЛЧМ) или direct";
                type = "MODE";
                break;
            case ops::InputKind::Number:
                help = std::string(k.label) + " (" + std::string(k.control) + "); разделитель «,» или «.»";
                type = "NUM";
                break;
            case ops::InputKind::List:
                help = std::string(k.label) + " (" + std::string(k.control) + "): " + listHelp(k.list);
                type = "ITEM";
                break;
        }
        if (k.lfmOnly) help += "; только в режиме lfm";
        help += "; по умолчанию " + inQuotes(ops::defaultText(k));
        // plan.values[key] creates the map entry that CLI11 writes into and that given() later
        // reads.
        CLI::Option* option = sub.add_option("--" + key, plan.values[key], help)->type_name(type);
        plan.options.emplace_back(option, key);
    }
}

// Declared ahead of Command because Command holds a pointer to a Runner member function.
class Runner;

/// One command of pll-ctl: everything adding a command touches. `options` adds its arguments and
/// options to its subcommand, bound to `Options`; `run` is the Runner's method that carries it out.
struct Command {
    const char* name;
    const char* help;
    void (*options)(CLI::App& sub, Options& o);
    // Called in run() as (runner.*run)() on the Runner made for the parsed command.
    int (Runner::*run)();
};
/// The commands, in the order the help lists them (defined after Runner).
extern const std::array<Command, 11> kCommands;

/// The command names, for the usage message: "plan, write, …".
std::string commandNames() {
    std::string names;
    for (const Command& c : kCommands) names += (names.empty() ? "" : ", ") + std::string(c.name);
    return names;
}

/// The command the user typed, or "" (the global options are flags, so it is the first word without a dash).
std::string typedCommand(std::span<const std::string> args) {
    // Takes the first word that is empty or has no leading dash, and returns it only when it names
    // a command. For "--json dmp" the result is "".
    const auto word =
        std::find_if(args.begin(), args.end(), [](const std::string& a) { return a.empty() || a[0] != '-'; });
    if (word == args.end()) return {};
    for (const Command& c : kCommands) {
        if (*word == c.name) return *word;
    }
    return {};
}

/// A usage message in Russian (CLI11's own texts are English), ending with the help page that helps: the
/// command's own when there is a command.
std::string usageText(const std::string& text, std::span<const std::string> args) {
    const std::string command = typedCommand(args);
    return "Ошибка в командной строке: " + text + ". Справка: pll-ctl " +
           (command.empty() ? "" : command + " ") + "--help";
}

// CLI11 errors are mapped by exception type. A RequiredError whose text lacks "ubcommand" (which
// matches both "Subcommand" and "subcommand") is a missing argument, named by the text before " is
// required": "P is required" gives "P". Otherwise the subcommand is missing. If a word was typed,
// it is reported as an unknown command, otherwise as no command at all.
std::string usageMessage(const CLI::ParseError& e, std::span<const std::string> args) {
    const std::string what = e.what();
    std::string text;
    if (dynamic_cast<const CLI::RequiredError*>(&e)) {
        const auto word = std::find_if(args.begin(), args.end(),
                                       [](const std::string& a) { return a.empty() || a[0] != '-'; });
        if (what.find("ubcommand") == std::string::npos) {
            text = "не указан обязательный аргумент " + what.substr(0, what.find(" is required"));
        } else if (word != args.end()) {
            text = "неизвестная команда " + inQuotes(ops::excerpt(*word)) + " (есть " + commandNames() + ")";
        } else {
            text = "не указана команда";
        }
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        // "--fout: 1 required NUM missing", "--fout: too many ..."
        const std::string option = what.substr(0, what.find(':'));
        text = what.find("missing") != std::string::npos ? "у " + option + " нет значения"
                                                         : "у " + option + " слишком много значений";
    } else {
        text = "аргументы не разобраны (" + ops::excerpt(what) + ")";
    }
    return usageText(text, args);
}

/// Flushes standard output and gives `code`, or kExitOutputLost with a message when what was written
/// did not all get there (a full disk, a closed pipe): a script must not take a lost result for one.
/// The reason is errno as the failed write left it, so a caller clears errno before it writes.
int checkedOutput(Environment& env, int code) {
    // Flushing first makes a buffered write fail here, where the stream state and errno can still
    // be read.
    env.out.flush();
    if (env.out) return code;
    const int error = errno;
    // With errno 0 the message carries no system reason.
    env.err << "pll-ctl: Не удалось записать результат в стандартный вывод"
            << (error ? ": " + boardlink::systemReason(error) : std::string()) << ".\n"
            << std::flush;
    return kExitOutputLost;
}

class Runner {
  public:
    // line_ is declared before messages_, so it is built first and line_.stream() exists when
    // messages_ takes it.
    Runner(Environment& env, const Options& o, const std::string& command)
        : env_(env), o_(o), line_(env.err, env.errIsTerminal), messages_(line_.stream()), command_(command) {}

    ~Runner() {
        // With --trace, chosen() hands line_'s stream to the ChosenBoard along with env's
        // simulated board. env outlives this Runner, so the trace is cleared before line_ goes.
        if (env_.simulatedBoard && o_.trace) env_.simulatedBoard->setTrace(nullptr);
    }

    // Only computes: every refusal goes through refusedWithoutBoard, so no board is opened and
    // "sent" is 0.
    int plan() {
        if (std::string refusal = o_.plan.strictNumbers(); !refusal.empty())
            return refusedWithoutBoard(refusal);
        const ops::Press press = ops::computePress(o_.plan.given(), "--");
        if (!press.ok()) return refusedWithoutBoard(press.error);
        Json j = base(ops::Status::Done, kExitDone, {});
        j["plan"] = planReportJson(press.report);
        j["sent"] = 0;
        return finish(j, planReportText(press.report));
    }

    int write() {
        if (std::string refusal = o_.write.strictNumbers(); !refusal.empty())
            return outcome(operations().refuse(refusal));
        const ops::Press press = ops::computePress(o_.write.given(), "--");
        // A press that has a request but is not ok still reaches writeData, which reports that
        // refusal. Only a press with no request stops here.
        if (!press.request) return outcome(operations().refuse(press.error));
        const chip::WriteDataPlan& p = press.plan;
        // The press's own refusal comes from the operation, as in the window.
        const ops::Outcome o = operations().writeData(p);
        Json extra;
        std::string text;
        if (press.ok()) {
            extra["plan"] = planReportJson(press.report);
            text = planReportText(press.report);
        }
        return outcome(o, text + writeText(o, p.profile), extra);
    }

    // A P that is no profile number is refused by the operation with its message. The text is
    // printed only on success.
    int activate() {
        const auto argument = profileArgument();
        if (!argument) return outcome(operations().refuse(badProfile()));
        const int profile = *argument;
        const ops::Outcome o = operations().activateProfile(profile);
        Json extra;
        extra["profile"] = profile;
        return outcome(o, o.ok() ? activateText(profile) : "", extra);
    }

    int power() {
        if (!stateArgument()) return outcome(operations().refuse(badState()));
        // Checked as exactly "on" or "off" by stateArgument, so "ON" is refused.
        const bool on = o_.state == "on";
        const ops::Outcome o = operations().power(on);
        Json extra;
        extra["on"] = on;
        return outcome(o, o.ok() ? powerText(on) : "", extra);
    }

    int external() {
        if (!stateArgument()) return outcome(operations().refuse(badState()));
        const bool on = o_.state == "on";
        const ops::Outcome o = operations().externalControl(on);
        Json extra;
        extra["on"] = on;
        return outcome(o, o.ok() ? externalText(on) : "", extra);
    }

    // Each register the board returns is added to the text and the JSON object as it arrives, so
    // both follow the read order.
    int read() {
        const ops::ProfileTarget target = profileTarget();
        if (!target.ok()) return outcome(operations().refuse(target.error));
        std::string text;
        Json registers = Json::object();
        const ops::Outcome o = operations().readProfile(
            target.profile, target.trigger, [&](std::uint8_t address, const std::array<std::uint8_t, 3>& b) {
                const chip::RegisterWord w = chip::wordFromBytes(b);
                text += registerRowText(address, w);
                registers[ops::registerName(address)] = ops::wordText(w);
            });
        Json extra;
        extra["profile"] = target.profile;
        // Rows that came in before a failure are printed too: they are what the board said.
        extra["registers"] = std::move(registers);
        return outcome(o, text, extra);
    }

    // Rows have the form "Rxx=word". Each row is checked in turn for its form, its word,
    // acceptance by rows.add, and then the file rules of apply unless --raw is given. The first
    // bad row refuses the whole command, so nothing is sent.
    int writeRegisters() {
        const ops::ProfileTarget target = profileTarget();
        if (!target.ok()) return outcome(operations().refuse(target.error));
        const int profile = target.profile;
        ops::RegisterRows rows;
        for (const std::string& row : o_.rows) {
            const auto eq = row.find('=');
            const auto address =
                eq == std::string::npos ? std::nullopt : ops::parseRegisterName(row.substr(0, eq));
            if (!address) {
                return outcome(operations().refuse(ops::messages::rowForm(row)));
            }
            const auto word = ops::parseWordText(row.substr(eq + 1));
            if (!word) {
                return outcome(operations().refuse(ops::messages::rowWord(row)));
            }
            if (std::string error = rows.add(*address, *word); !error.empty()) {
                return outcome(operations().refuse(ops::messages::rowRefused(row, error)));
            }
            // What apply refuses in a file is refused here too, unless the user asks for the map's way.
            if (std::string refusal = ops::profileWordRefusal(profile, *address, *word);
                !refusal.empty() && !o_.raw) {
                return outcome(operations().refuse(ops::messages::rowRefused(row, refusal) +
                                                   " Отправить как есть: write-regs --raw."));
            }
        }
        // The rows are sent in write order, not the order they were typed.
        const std::vector<chip::RegisterWord> words = rows.inWriteOrder();
        const ops::Outcome o = operations().writeRegisters(profile, target.trigger, words);
        Json extra;
        extra["profile"] = profile;
        std::string text;
        // The words go out in order, so each one's effect is known from those sent before it.
        int into = profile;
        Json effects = Json::array();
        // The profile's R07 word goes out first, so words[i] was sent only when i + 1 < o.sent.
        // With o.sent 3, words 0 and 1 count.
        for (std::size_t i = 0; i < words.size() && static_cast<int>(i) + 1 < o.sent; ++i) {
            // The address is the word's bits from 20 up, the first hex digit of six: 0x700000
            // gives 7.
            const auto address = static_cast<std::uint8_t>(words[i] >> 20);
            const std::string effect = ops::rawWordEffect(address, words[i]);
            if (effect.empty()) continue;
            // Bits 14 to 18 of a sent R07 word name the profile that later words go into: 0x70C000
            // gives (0x70C000 >> 14) & 0x1F = 3.
            if (address == 0x7) into = static_cast<int>((words[i] >> 14) & 0x1F);
            text += wordEffectText(address, words[i], effect);
            effects.push_back({{"register", ops::registerName(address)},
                               {"word", ops::wordText(words[i])},
                               {"effect", effect}});
        }
        // Effects always appear in the text, but in JSON only with --raw. "written_profile" is
        // always given.
        if (o_.raw) extra["effects"] = effects;
        extra["written_profile"] = into;
        if (o.ok()) text += writeRegsText(into, o);
        return outcome(o, text, extra);
    }

    // The profile list, --trig, --activate and the output file are all checked in that order
    // before anything is read from the board.
    int dump() {
        const ops::ProfileList list = ops::parseProfileList(o_.profiles);
        if (!list.ok()) return outcome(operations().refuse(list.error));
        const ops::Resolved trig = ops::resolveListItem(ops::ListId::Trig, o_.trig, "--trig");
        if (!trig.ok()) return outcome(operations().refuse(trig.error));
        const std::optional<int> activate = activateArgument();
        if (!o_.activate.empty() && !activate) return outcome(operations().refuse(badActivate()));
        const bool toStdout = o_.output == "-";
        // A file that cannot be written is found out before the board is asked anything.
        if (!toStdout) {
            if (std::string error = ops::checkOutputFile(pathFromUtf8(o_.output)); !error.empty())
                return outcome(operations().refuse(error));
        }
        ops::DumpResult r = ops::dump(list.profiles, operations(), chip::kTriggerTable.codeFor(trig.text),
                                      progress("Чтение профилей"));
        endProgress();
        Json extra;
        extra["file"] = o_.output;
        Json read = Json::array();
        for (const ops::ProfileEntry& e : r.file.profiles) read.push_back(e.profile);
        extra["profiles"] = read;
        // On a failed read, the profiles read so far are still listed in the JSON, but no file is
        // written.
        if (!r.outcome.ok()) {
            return outcome(r.outcome, dumpNotWrittenText(r.file.profiles.size(), list.profiles.size()),
                           extra);
        }
        // Reading a profile makes it the running one: the last one read runs now, unless asked otherwise.
        int running = list.profiles.back();
        ops::Outcome done = r.outcome;
        // The activation's packets are added to the dump's counts. If it fails, its status and
        // message are reported with the combined counts.
        if (activate) {
            const ops::Outcome a = operations().activateProfile(*activate);
            done.sent += a.sent;
            done.total += a.total;
            if (!a.ok()) {
                return outcome({a.status, a.message, done.sent, done.total}, "", extra);
            }
            running = *activate;
        }
        extra["active_profile"] = running;
        const std::string serialized = ops::serializeProfileFile(r.file);
        const std::string summary = dumpSummaryText(r.file.profiles.size(), running);
        // run() refuses -o - together with --json, so here stdout carries only the profile file.
        if (toStdout) {
            // The file is the output; the summary goes where the messages go.
            errno = 0;
            env_.out << serialized;
            const int code = checkedOutput(env_, kExitDone);
            // The summary is printed on the message stream only after the file has reached stdout.
            if (code == kExitDone) line_.stream() << summary << std::flush;
            return code;
        }
        // A failed file write after a good read becomes its own exit code with status
        // "output-lost". The "sent" and "total" counts show that the board was already read.
        if (std::string error = ops::writeFileAtomically(pathFromUtf8(o_.output), serialized);
            !error.empty()) {
            const std::string message =
                "Профили прочитаны с платы (отправлено пакетов: " + std::to_string(done.sent) +
                "), но файл не записан. " + error;
            messages_.showMessage(message);
            Json j = base(ops::Status::Done, kExitOutputLost, message);
            j["status"] = "output-lost";
            j["sent"] = done.sent;
            j["total"] = done.total;
            for (const auto& [k, v] : extra.items()) j[k] = v;
            return finish(j, "");
        }
        return outcome(done, dumpWrittenText(r.file.profiles.size(), running, o_.output), extra);
    }

    int apply() {
        // "-" reads standard input only when env_.in is set. Without it the command is refused,
        // just like a file that fails to load.
        const ops::ParsedFile parsed =
            o_.file != "-" ? ops::loadProfileFile(pathFromUtf8(o_.file))
            : env_.in      ? ops::readProfileFile(*env_.in, "со стандартного ввода")
                      : ops::ParsedFile{std::nullopt, "Стандартный ввод здесь не читается."};
        if (!parsed.ok()) return outcome(operations().refuse(parsed.error));
        const std::optional<int> activate = activateArgument();
        if (!o_.activate.empty() && !activate) return outcome(operations().refuse(badActivate()));
        // Progress is passed along only when stderr is a terminal (see progress()).
        ops::ApplyResult r = ops::apply(*parsed.file, operations(),
                                        {o_.verify, progress(o_.verify ? "Запись и проверка" : "Запись")});
        endProgress();
        Json extra = applyJson(r, o_.verify);
        std::string text = applyText(r, o_.verify);
        if (r.outcome.ok()) {
            // Reading back makes each profile the running one in turn; the last one read runs now.
            std::optional<int> running;
            if (o_.verify) running = parsed.file->profiles.back().profile;
            if (activate) {
                const ops::Outcome a = operations().activateProfile(*activate);
                if (!a.ok())
                    return outcome({a.status, a.message, r.outcome.sent, r.outcome.total}, text, extra);
                running = *activate;
            }
            if (running) {
                extra["active_profile"] = *running;
                text += runningText(*running);
            }
        }
        // Mismatches change the result only when every write and read succeeded. The status
        // becomes "differences" with kExitDifferences, and the JSON keeps the apply's fields.
        if (r.outcome.ok() && !r.mismatches.empty()) {
            const std::string message = ops::messages::differencesFound(r.mismatches.size());
            Json j = base(ops::Status::Done, kExitDifferences, message);
            j["status"] = "differences";
            for (auto& [k, v] : extra.items()) j[k] = v;
            return finish(j, text);
        }
        return outcome(r.outcome, text, extra);
    }

    /// The board as a SCPI instrument on the network, through the board every other command uses.
    int serve() {
        // Both --listen and --portmapper are checked before the board is touched, and a bad one is
        // refused with sent 0.
        const std::optional<scpi::ListenAddress> address = scpi::parseListenAddress(o_.listen);
        if (!address) {
            return refusedWithoutBoard(
                "--listen " + inQuotes(ops::excerpt(o_.listen)) +
                ": нужно АДРЕС:ПОРТ, например 127.0.0.1:5025, 0.0.0.0:5025 или [::]:5025.");
        }
        const std::optional<scpi::Portmapper> portmapper = scpi::parsePortmapper(o_.portmapper);
        if (!portmapper) {
            return refusedWithoutBoard("--portmapper " + inQuotes(ops::excerpt(o_.portmapper)) +
                                       ": нужно auto, own, rpcbind или off.");
        }
        // Called only for what it builds: the chosen board and its BoardLink exist before
        // scpi::Board takes the same USB access and serial number.
        operations();
        scpi::Board board(chosen().usb(), chosen().serial());
        scpi::Instrument instrument(board);
        scpi::ServerOptions options;
        options.listen = *address;
        options.vxi11Port = o_.vxi11Port;
        options.portmapper = *portmapper;
        std::string failure;
        // When listening fails, the reason is in `failure` and is reported as a refusal.
        if (!scpi::serve(instrument, options, line_.stream(), failure)) {
            return refusedWithoutBoard("Не удалось слушать " + o_.listen + ": " + failure);
        }
        Json j = base(ops::Status::Done, kExitDone, {});
        return finish(j, "");
    }

    /// The attached boards, one line each: device number, serial number and description, tab-separated.
    int boards() {
        // Without a list, the status is BoardAbsent, and the message is the last one shown while
        // listing, or "" if none was shown.
        const auto list = chosen().boards();
        if (!list) {
            const std::string message = messages_.all.empty() ? "" : messages_.all.back();
            Json j = base(ops::Status::BoardAbsent, kExitBoardAbsent, message);
            j["boards"] = Json::array();
            return finish(j, "");
        }
        Json j = base(ops::Status::Done, kExitDone, {});
        j["boards"] = Json::array();
        std::string text;
        for (const boardlink::AttachedBoard& b : *list) {
            j["boards"].push_back({{"index", b.index}, {"serial", b.serial}, {"description", b.description}});
            text += std::to_string(b.index) + "\t" + b.serial + "\t" + b.description + "\n";
        }
        return finish(j, text);
    }

    /// A usage error, before any command ran.
    static int usage(Environment& env, bool json, const std::string& message) {
        env.err << "pll-ctl: " << message << '\n';
        errno = 0;
        if (json) {
            Json j;
            j["command"] = nullptr;
            j["status"] = "usage";
            j["exit_code"] = kExitUsage;
            j["message"] = message;
            j["messages"] = Json::array({message});
            env.out << j.dump(2, ' ', false) << '\n';
        }
        return checkedOutput(env, kExitUsage);
    }

  private:
    // Made on first use and then reused. The serial number is set once, from Options::board.
    boardlink::ChosenBoard& chosen() {
        if (!board_) {
            board_ = std::make_unique<boardlink::ChosenBoard>(
                o_.simulate, messages_, o_.trace ? &line_.stream() : nullptr, env_.simulatedBoard);
            board_->setSerial(o_.board);
        }
        return *board_;
    }

    // The link and the operations are made once. A fatal USB end is recorded in end_ rather than
    // ending the program.
    ops::Operations& operations() {
        if (ops_) return *ops_;
        link_ = std::make_unique<boardlink::BoardLink>(chosen().usb(), messages_, end_, chosen().serial());
        ops_ = std::make_unique<ops::Operations>(*link_, messages_);
        return *ops_;
    }

    // A value the command line cannot judge by its form alone is the command's to refuse (exit code 2),
    // like a list item or a number: only a missing or unknown argument is a usage error.
    std::optional<int> profileArgument() const { return ops::parseProfileArgument(o_.profile).profile; }
    // Parses again just to get the refusal text for the same argument.
    std::string badProfile() const { return ops::parseProfileArgument(o_.profile).error; }
    ops::ProfileTarget profileTarget() const {
        return ops::resolveProfileTarget(o_.profile, o_.trig, "--trig");
    }
    bool stateArgument() const { return o_.state == "on" || o_.state == "off"; }
    std::string badState() const {
        return "Состояние " + inQuotes(ops::excerpt(o_.state)) + ": нужно on или off.";
    }

    // nullopt means either no --activate or a bad one, so callers also check o_.activate.empty()
    // to tell them apart.
    std::optional<int> activateArgument() const {
        return o_.activate.empty() ? std::nullopt : ops::parseProfileArgument(o_.activate).profile;
    }
    std::string badActivate() const { return "--activate: " + ops::parseProfileArgument(o_.activate).error; }

    // Returns an empty Progress when stderr is not a terminal, so logs get no progress lines. On a
    // terminal a step shows as "Запись: 3 из 32".
    ops::Progress progress(const std::string& label) {
        if (!line_.terminal()) return {};
        return [this, label](int done, int total) {
            line_.show(label + ": " + std::to_string(done) + " из " + std::to_string(total));
        };
    }
    void endProgress() { line_.finish(); }

    // "messages" is a snapshot of what was shown up to this call, so a message must be shown
    // before base() to be included, as refusedWithoutBoard does.
    Json base(ops::Status status, int code, const std::string& message) const {
        Json j;
        j["command"] = command_;
        j["status"] = statusName(status);
        j["exit_code"] = code;
        j["message"] = message;
        j["messages"] = messages_.all;
        return j;
    }

    int refusedWithoutBoard(const std::string& message) {
        messages_.showMessage(message);
        Json j = base(ops::Status::Refused, kExitRefused, message);
        j["sent"] = 0;
        return finish(j, "");
    }

    // The exit code follows from the status, and keys in `extra` overwrite base keys of the same
    // name.
    int outcome(const ops::Outcome& o, const std::string& text = {}, const Json& extra = Json::object()) {
        const int code = exitCodeOf(o.status);
        Json j = base(o.status, code, o.message);
        j["sent"] = o.sent;
        j["total"] = o.total;
        for (const auto& [k, v] : extra.items()) j[k] = v;
        return finish(j, text);
    }

    // Prints either the JSON or the text, never both. The exit code is read back from the JSON, so
    // a caller that changes "exit_code" changes what is returned.
    int finish(const Json& j, const std::string& text) {
        errno = 0;
        if (o_.json) {
            env_.out << j.dump(2, ' ', false) << '\n';
        } else {
            env_.out << text;
        }
        return checkedOutput(env_, j["exit_code"].get<int>());
    }

    Environment& env_;
    const Options& o_;
    ProgressLine line_;
    ConsoleMessages messages_;
    RecordedEnd end_;
    std::string command_;
    // link_ is declared before ops_, so ops_, which refers to *link_, is destroyed first.
    std::unique_ptr<boardlink::ChosenBoard> board_;
    std::unique_ptr<boardlink::BoardLink> link_;
    std::unique_ptr<ops::Operations> ops_;
};

std::string trigHelp() {
    return "источник запуска в слове R07: " + listHelp(ops::ListId::Trig) + "; по умолчанию " +
           inQuotes(ops::defaultInputs().trig);
}

// Shared by power and external, each of which checks the value itself.
void addStateArgument(CLI::App& sub, Options& o) {
    sub.add_option("STATE", o.state, "on или off")->type_name("")->required();
}

// The order here is the order of the help. The count in the declaration must equal the number of
// entries, since run() calls every entry's options function.
const std::array<Command, 11> kCommands{{
    {"plan", "рассчитать «Записать данные»: R, N, FRAC, частоты, слова и пакеты; ничего не отправляет",
     [](CLI::App& sub, Options& o) { addPlanOptions(sub, o.plan); }, &Runner::plan},
    {"write", "«Записать данные»: отправить те же пакеты, что кнопка окна",
     [](CLI::App& sub, Options& o) { addPlanOptions(sub, o.write); }, &Runner::write},
    {"activate", "«Включить профиль»: сделать профиль P активным",
     [](CLI::App& sub, Options& o) {
         sub.add_option("P", o.profile, "профиль «00» … «31» или номер 0..31")->type_name("")->required();
     },
     &Runner::activate},
    {"power", "питание микросхемы ФАПЧ: on или off", addStateArgument, &Runner::power},
    {"external", "«Внеш.»: внешнее управление DIRECT, on или off", addStateArgument, &Runner::external},
    {"read", "«Считать профиль»: двенадцать регистров профиля P",
     [](CLI::App& sub, Options& o) {
         sub.add_option("P", o.profile, "номер профиля 0..31")->type_name("")->required();
         sub.add_option("--trig", o.trig, trigHelp())->type_name("ITEM");
     },
     &Runner::read},
    {"write-regs", "«Записать профиль»: слово R07 профиля P, затем строки регистров в порядке окна",
     [](CLI::App& sub, Options& o) {
         sub.add_option("P", o.profile, "номер профиля 0..31")->type_name("")->required();
         sub.add_option("ROWS", o.rows,
                        "строки вида R00=000001 R02=20003C …; первая цифра слова — адрес регистра")
             ->type_name("");
         sub.add_option("--trig", o.trig, trigHelp())->type_name("ITEM");
         sub.add_flag("--raw", o.raw,
                      "отправить и слова, которые apply отклоняет (команда платы в R00, R09, R07 другого "
                      "профиля), как их отправляет карта регистров окна, и сказать, что сделало каждое");
     },
     &Runner::writeRegisters},
    {"dump", "считать профили в файл профилей (через временный файл и переименование)",
     [](CLI::App& sub, Options& o) {
         sub.add_option("--profiles", o.profiles, "какие профили: 0-31, 5, 0,3,8-11; по умолчанию 0-31")
             ->type_name("LIST");
         sub.add_option(
                "-o,--output", o.output,
                "файл профилей, который будет записан (через символическую ссылку — в её цель); «-» — "
                "стандартный вывод")
             ->required()
             ->type_name("FILE");
         sub.add_option("--trig", o.trig, trigHelp())->type_name("ITEM");
         sub.add_option("--activate", o.activate,
                        "в конце включить профиль P; без него работает последний считанный профиль (чтение "
                        "профиля включает его)")
             ->type_name("P");
     },
     &Runner::dump},
    {"apply", "записать все профили файла; плохой файл не отправляет ничего",
     [](CLI::App& sub, Options& o) {
         sub.add_option("FILE", o.file,
                        "файл профилей (JSON, формат pll5712-profiles, не больше " +
                            std::to_string(ops::kMaxProfileFileBytes >> 20) + " МиБ); «-» — стандартный ввод")
             ->type_name("")
             ->required();
         sub.add_flag("--verify", o.verify,
                      "считать каждый профиль обратно и сообщить о каждом несовпавшем регистре; чтение "
                      "включает профиль, так что после проверки работает последний профиль файла");
         sub.add_option("--activate", o.activate, "в конце включить профиль P")->type_name("P");
     },
     &Runner::apply},
    {"boards", "подключённые платы: номер устройства, серийный номер и описание, по строке на плату",
     [](CLI::App&, Options&) {}, &Runner::boards},
    {"serve",
     "плата как сетевой прибор: SCPI по TCP (VISA TCPIP::АДРЕС::5025::SOCKET) и по VXI-11 (VISA "
     "TCPIP::АДРЕС::INSTR) до SIGINT или SIGTERM (Ctrl+C)",
     [](CLI::App& sub, Options& o) {
         sub.add_option("--listen", o.listen,
                        "адрес и порт; по умолчанию 127.0.0.1:5025 (только этот компьютер). 0.0.0.0:5025 или "
                        "[::]:5025 открывают плату всей сети. ВНИМАНИЕ: в SCPI нет проверки подлинности — "
                        "каждый, кто достаёт до порта, управляет платой")
             ->type_name("АДРЕС:ПОРТ");
         sub.add_option("--vxi11-port", o.vxi11Port,
                        "порт VXI-11 (VISA TCPIP::АДРЕС::INSTR) на том же адресе; по умолчанию 0 — любой "
                        "свободный, клиенты узнают его у portmapper")
             ->type_name("ПОРТ");
         sub.add_option(
                "--portmapper", o.portmapper,
                "как клиенты VXI-11 находят порт: auto (по умолчанию) — свой portmapper на порту 111, "
                "если его можно занять (root или CAP_NET_BIND_SERVICE), иначе регистрация в системном "
                "rpcbind; own — только свой; rpcbind — только регистрация; off — без VXI-11")
             ->type_name("РЕЖИМ");
     },
     &Runner::serve},
}};

}  // namespace

// Parses the arguments, turns help, version and usage errors into output and exit codes, and
// rejects extra words and dump -o - combined with --json. It then resolves the board and calls the
// chosen command's Runner method.
int run(std::span<const std::string> args, Environment& env) {
    Options o;
    CLI::App app{
        "Управление отладочной платой микросхемы ФАПЧ 5712ВЧ6Р из командной строки: те же операции, что в "
        "окне pll-panel, и файлы профилей.",
        "pll-ctl"};
    // Subcommands take this from the program when they are made. A path such as "/profiles.json" stays a
    // path on Windows too, where CLI11 would otherwise read it as the option "profiles.json".
    app.allow_windows_style_options(false);
    app.get_formatter()->label("Usage", "Использование");
    app.get_formatter()->label("OPTIONS", "ПАРАМЕТРЫ");
    app.get_formatter()->label("SUBCOMMAND", "КОМАНДА");
    app.get_formatter()->label("Positionals", "Аргументы");
    app.get_formatter()->label("REQUIRED", "ОБЯЗАТЕЛЕН");
    app.get_formatter()->column_width(34);
    app.option_defaults()->group("Параметры");
    app.set_help_flag("-h,--help", "показать справку и выйти");
    app.set_help_all_flag("--help-all", "справка по всем командам");
    app.set_version_flag("--version", std::string("pll-ctl ") + pll::kVersionText, "показать версию и выйти");
    // Exactly one command is required, and a missing one surfaces as a RequiredError in
    // usageMessage.
    app.require_subcommand(1);
    // Global options such as --json are still taken after the command's name.
    app.fallthrough();
    // Extras are collected rather than thrown, so they can be named in the order they were typed.
    app.allow_extras();
    app.footer(std::string("Справка: pll-ctl --help — команды, общие параметры и коды выхода; pll-ctl "
                           "КОМАНДА --help — параметры "
                           "команды и пункты её списков; pll-ctl --help-all — всё вместе.\n"
                           "Числа — десятичные: цифры, пробелы между ними и один разделитель «,» или «.»; "
                           "без знака, показателя "
                           "степени и букв, не ноль и не пусто. Пункт списка задаётся его текстом или "
                           "номером с 0. Профиль — "
                           "целое число от 0 до 31 (ведущие нули и пробелы по краям допустимы).\n"
                           "Чтение профиля (read, dump, apply --verify) делает его работающим: после него "
                           "работает последний "
                           "считанный профиль, если не указан --activate.\n") +
               kExitCodesText);
    app.add_flag("--simulate", o.simulate, "работать с новой моделью платы вместо платы на USB");
    app.add_flag("--trace", o.trace, "печатать каждый пакет (TX) и ответ (RX) в stderr");
    app.add_flag("--json", o.json, "выдавать результат одним объектом JSON в stdout");
    app.add_option("--board", o.boardOption,
                   "работать с платой этого серийного номера (список — pll-ctl boards); без него — "
                   "переменная окружения PLL_BOARD, без неё — первая плата")
        ->type_name("SERIAL");

    // Every subcommand gets the same group, fallthrough and extras handling as the program.
    auto subcommand = [&app](const char* name, const char* help) {
        CLI::App* sub = app.add_subcommand(name, help);
        sub->group("Команды");
        sub->fallthrough();
        // A subcommand's help flag is made before the group default reaches it; --help-all belongs to the
        // program alone.
        if (CLI::Option* help = sub->get_help_ptr()) help->group("Параметры");
        sub->set_help_all_flag();
        sub->allow_extras();
        return sub;
    };
    // Each command's options are bound to the one shared Options, so whichever subcommand is
    // parsed fills it.
    for (const Command& c : kCommands) c.options(*subcommand(c.name, c.help), o);

    // CLI11 takes the arguments in reverse order.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    // Cleared so that a failed help or usage write reports its own errno in checkedOutput.
    errno = 0;
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        env.out << app.help();
        return checkedOutput(env, kExitDone);
    } catch (const CLI::CallForAllHelp&) {
        env.out << app.help("", CLI::AppFormatMode::All);
        return checkedOutput(env, kExitDone);
    } catch (const CLI::CallForVersion& e) {
        // The raw arguments are searched because parsing stopped at the version flag, before
        // --json could be stored.
        if (std::find(args.begin(), args.end(), "--json") == args.end()) {
            env.out << e.what() << '\n';
        } else {
            const Json j = {{"program", "pll-ctl"}, {"version", pll::kVersion}, {"commit", pll::kGitCommit}};
            env.out << j.dump(2, ' ', false) << '\n';
        }
        return checkedOutput(env, kExitDone);
    } catch (const CLI::ParseError& e) {
        const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
        return Runner::usage(env, json, usageMessage(e, args));
    }

    // remaining(true) also collects the subcommand's extras. They are listed in the order typed,
    // each one shortened by excerpt.
    if (const std::vector<std::string> extras = app.remaining(true); !extras.empty()) {
        std::string listed;
        for (const std::string& e : extras) listed += (listed.empty() ? "" : " ") + ops::excerpt(e);
        return Runner::usage(env, std::find(args.begin(), args.end(), "--json") != args.end(),
                             usageText("лишние или неизвестные аргументы: " + listed, args));
    }
    // require_subcommand(1) means exactly one subcommand is present here.
    const CLI::App* chosen = app.get_subcommands().front();
    const std::string name = chosen->get_name();
    if (name == "dump" && o.output == "-" && o.json) {
        return Runner::usage(env, true,
                             "Ошибка в командной строке: dump -o - и --json оба пишут в стандартный вывод; "
                             "выберите одно. Справка: pll-ctl dump --help");
    }
    // Resolved only after parsing succeeds, so usage errors never look at PLL_BOARD.
    o.board = boardlink::chosenSerial(o.boardOption, o.simulate);
    Runner runner(env, o, name);
    // The search cannot miss: every subcommand was made from a kCommands entry under the same
    // name.
    const auto command =
        std::find_if(kCommands.begin(), kCommands.end(), [&](const Command& c) { return name == c.name; });
    return (runner.*(command->run))();
}

}  // namespace cli
