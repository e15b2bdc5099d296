/*
 * Turns the operations layer's results into Russian text lines for people and JSON for scripts,
 * plus the process exit code. The JSON side makes no choices of its own: ops::planReportFields and
 * ops::applyFields build an ops::Field tree, and toJson copies it kind by kind. The text functions
 * read the same report structs directly and lay out their own lines. exitCodeOf maps each
 * ops::Status to the same numbers that cli::ExitCode names.
 */
#include "app/cli/output.h"

#include <cmath>
#include <sstream>

#include "chip/numeric_text.h"

namespace cli {
namespace {

std::string triggerText(int trigger) {
    // Any nonzero trigger gives the external-start text; only zero gives the
    // start-from-the-microcontroller text.
    return trigger ? "Внешний запуск" : "Запуск от МК";
}

std::string profileList(const std::vector<int>& profiles) {
    std::string s;
    // The separator goes only before items after the first, so {3, 12} becomes the two profile
    // texts joined by ", ", with nothing leading or trailing.
    for (std::size_t i = 0; i < profiles.size(); ++i) s += (i ? ", " : "") + ops::twoDigits(profiles[i]);
    return s;
}

/// A difference in Hz: to the microhertz, which is far below what the chip can resolve.
std::string hertz(double v) {
    // Rounds to six decimals before formatting; for example, 0.1234567 becomes 0.123457, which
    // number prints with a decimal comma.
    return number(std::round(v * 1e6) / 1e6);
}

}  // namespace

std::string number(double v) {
    return chip::FormatGeneral(v, ',');
}

Json toJson(const ops::Field& f) {
    switch (f.kind()) {
        case ops::Field::Kind::Null:
            return nullptr;
        case ops::Field::Kind::Bool:
            return f.boolean();
        case ops::Field::Kind::Int:
            return f.integer();
        case ops::Field::Kind::Real:
            return f.real();
        case ops::Field::Kind::Text:
            return f.text();
        case ops::Field::Kind::List: {
            Json list = Json::array();
            for (const ops::Field& item : f.items()) list.push_back(toJson(item));
            return list;
        }
        case ops::Field::Kind::Object: {
            Json object = Json::object();
            // names() and items() are read at the same index, so they must be the same length. The
            // ordered JSON keeps fields in insertion order, and a repeated name keeps its first
            // position but takes the later value.
            for (std::size_t i = 0; i < f.items().size(); ++i) object[f.names()[i]] = toJson(f.items()[i]);
            return object;
        }
    }
    // Reached only when kind() holds a value none of the cases list; such a field becomes JSON
    // null.
    return nullptr;
}

// The numbers match kExitDone, kExitRefused, kExitBoardAbsent, kExitBoardError and kExitBusy.
// Dropped shares 3 with BoardError, and an unlisted status also falls back to 3.
int exitCodeOf(ops::Status status) {
    switch (status) {
        case ops::Status::Done:
            return 0;
        case ops::Status::Refused:
            return 2;
        case ops::Status::BoardAbsent:
            return 4;
        case ops::Status::Dropped:
        case ops::Status::BoardError:
            return 3;
        case ops::Status::Busy:
            return 6;
    }
    return 3;
}

std::string planReportText(const ops::PlanReport& r) {
    std::ostringstream s;
    s << "Режим: " << ops::modeName(r.mode);
    // A negative profile means the plan has none, so the profile and trigger parts are left out.
    if (r.profile >= 0) s << ", профиль " << ops::twoDigits(r.profile) << ", " << triggerText(r.trigger);
    s << "\n";
    s << "R = " << r.R << ", частота ФД " << number(r.fpdMHz) << " МГц (задано " << number(r.fpdRequestedMHz)
      << " МГц при частоте ОГ " << number(r.frefMHz) << " МГц)\n";
    s << "N = " << r.N << ", FRAC = " << r.frac << (r.direct ? " (в DIRECT не передаются)" : "")
      << ", предделитель " << r.prescalerCode << " (LowBand " << r.lowBand << ")\n";
    if (r.direct) {
        // The reference divider is shown as 1 << refDivCode, so code 3 prints as 8. The code must
        // be a small non-negative number for the shift to be defined.
        s << "DIRECT: делитель опорной частоты " << (1 << r.direct->refDivCode) << " (код "
          << r.direct->refDivCode << "), частота ФД " << number(r.direct->fpdMHz) << " МГц, делитель N "
          << r.direct->divider << "\n";
    }
    s << "Выходная частота: задано " << number(r.foutRequestedMHz) << " МГц, получится "
      << number(r.foutActualMHz) << " МГц, разница " << hertz(r.foutErrorHz) << " Гц\n";
    if (r.sweep) {
        const ops::SweepReport& w = *r.sweep;
        s << "ЛЧМ: шаг " << number(w.stepKHz) << " кГц (задано " << number(w.stepKHzRequested)
          << "), девиация " << number(w.deviationMHz) << " МГц (задано " << number(w.deviationMHzRequested)
          << "), " << w.steps << " шагов\n";
        s << "ЛЧМ: тактов ФД на шаг: " << w.dwellCycles << " (" << number(w.dwellUs) << " мкс), весь проход "
          << number(w.durationUs) << " мкс (задано " << number(w.durationUsRequested) << "), "
          << (w.down ? "вниз" : "вверх") << " по частоте, " << (w.repeat ? "с повтором" : "однократно")
          << "\n";
    }
    // The register line is left out entirely when the plan carries no words.
    if (!r.words.empty()) {
        s << "Регистры:";
        for (const ops::ReportWord& w : r.words)
            s << ' ' << ops::registerName(w.address) << '=' << ops::wordText(w.word);
        s << "\n";
    }
    s << "Пакеты (" << r.packets.size() << "):\n";
    for (const chip::PacketBytes& p : r.packets) s << "  " << ops::packetText(p) << "\n";
    return s.str();
}

Json planReportJson(const ops::PlanReport& r) {
    return toJson(ops::planReportFields(r));
}

std::string writeText(const ops::Outcome& o, int profile) {
    if (o.ok()) {
        // The profile suffix is added only for profile >= 0, which matches the plan report's
        // convention.
        return "Отправлено " + std::to_string(o.sent) + " из " + std::to_string(o.total) + " пакетов" +
               (profile >= 0 ? " в профиль " + ops::twoDigits(profile) : std::string()) + ".\n";
    }
    // A failure that sent some packets still reports how far it got. A failure with nothing sent
    // returns an empty string, so the caller prints nothing for it.
    if (o.sent > 0)
        return "Отправлено только " + std::to_string(o.sent) + " из " + std::to_string(o.total) +
               " пакетов.\n";
    return {};
}

std::string activateText(int profile) {
    return "Профиль " + ops::twoDigits(profile) + " включён.\n";
}

std::string powerText(bool on) {
    return std::string("Питание микросхемы ФАПЧ ") + (on ? "включено" : "отключено") + ".\n";
}

std::string externalText(bool on) {
    return on ? "Плата передана внешнему управлению DIRECT.\n"
              : "Внешнее управление снято; плате ничего не отправляется, как и в окне.\n";
}

std::string registerRowText(std::uint8_t address, chip::RegisterWord word) {
    return ops::registerName(address) + " " + ops::wordText(word) + "\n";
}

std::string wordEffectText(std::uint8_t address, chip::RegisterWord word, const std::string& effect) {
    return ops::registerName(address) + "=" + ops::wordText(word) + ": " + effect + ".\n";
}

std::string writeRegsText(int profile, const ops::Outcome& o) {
    return "Профиль " + ops::twoDigits(profile) + ": отправлено " + std::to_string(o.sent) + " из " +
           std::to_string(o.total) + " слов.\n";
}

std::string runningText(int profile) {
    return "Работает профиль " + ops::twoDigits(profile) + ".\n";
}

std::string dumpSummaryText(std::size_t read, int running) {
    return "Прочитано профилей: " + std::to_string(read) + ". " + runningText(running);
}

std::string dumpWrittenText(std::size_t read, int running, const std::string& file) {
    const std::string summary = dumpSummaryText(read, running);
    // Drops the trailing newline that runningText puts at the end of the summary, so the file
    // sentence continues on the same line.
    return summary.substr(0, summary.size() - 1) + " Файл " + ops::inQuotes(file) + " записан.\n";
}

std::string dumpNotWrittenText(std::size_t read, std::size_t asked) {
    return "Файл не записан: прочитано профилей " + std::to_string(read) + " из " + std::to_string(asked) +
           ".\n";
}

std::string applyText(const ops::ApplyResult& result, bool verify) {
    std::ostringstream s;
    std::vector<int> untouched, unread;
    // Profiles that were never attempted are gathered into one "not written" line. Each attempted
    // profile gets its own line.
    for (const ops::ProfileOutcome& p : result.profiles) {
        if (!p.attempted) {
            untouched.push_back(p.profile);
            continue;
        }
        s << "Профиль " << ops::twoDigits(p.profile) << ": ";
        if (p.write.ok()) {
            s << "записан, слов: " << p.write.sent;
        } else if (p.write.sent > 0) {
            s << "записан не полностью: отправлено " << p.write.sent << " из " << p.write.total << " слов";
        } else {
            s << "не записан";
        }
        if (p.read) {
            s << (p.read->ok() ? ", считан обратно" : ", считать обратно не удалось");
        } else if (verify && p.write.ok()) {
            unread.push_back(p.profile);
        }
        s << ".\n";
    }
    if (!untouched.empty()) s << "Не записаны: " << profileList(untouched) << ".\n";
    if (verify && !result.verified && !unread.empty()) {
        s << "Не проверены: " << profileList(unread) << ".\n";
    }
    for (const ops::Mismatch& m : result.mismatches) {
        s << "Расхождение: профиль " << ops::twoDigits(m.profile) << ", " << ops::registerName(m.address)
          << ": в файле " << ops::wordText(m.expected) << ", считано " << ops::wordText(m.actual) << ".\n";
    }
    // The verification verdict is printed only when verified is set. Mismatch lines above it
    // appear whenever mismatches is non-empty, even without that flag.
    if (result.verified) {
        if (result.mismatches.empty()) {
            s << "Проверка: все записанные регистры совпадают.\n";
        } else {
            s << "Проверка: расхождений " << result.mismatches.size() << ".\n";
        }
    }
    return s.str();
}

Json applyJson(const ops::ApplyResult& result, bool verify) {
    return toJson(ops::applyFields(result, verify));
}

}  // namespace cli
