#include "app/cli/output.h"

#include <cmath>
#include <sstream>

#include "chip/numeric_text.h"

namespace cli {
namespace {

std::string twoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string triggerText(int trigger) {
    return trigger ? "Внешний запуск" : "Запуск от МК";
}

std::string profileList(const std::vector<int>& profiles) {
    std::string s;
    for (std::size_t i = 0; i < profiles.size(); ++i) s += (i ? ", " : "") + twoDigits(profiles[i]);
    return s;
}

/// A difference in Hz: to the microhertz, which is far below what the chip can resolve.
std::string hertz(double v) {
    return number(std::round(v * 1e6) / 1e6);
}

}  // namespace

std::string number(double v) {
    return chip::FormatGeneral(v, ',');
}

std::string statusName(ops::Status status) {
    switch (status) {
        case ops::Status::Done:
            return "done";
        case ops::Status::Refused:
            return "refused";
        case ops::Status::BoardAbsent:
            return "board-absent";
        case ops::Status::Dropped:
            return "dropped";
        case ops::Status::BoardError:
            return "board-error";
        case ops::Status::Busy:
            return "busy";
    }
    return "board-error";
}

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
    if (r.profile >= 0) s << ", профиль " << twoDigits(r.profile) << ", " << triggerText(r.trigger);
    s << "\n";
    s << "R = " << r.R << ", частота ФД " << number(r.fpdMHz) << " МГц (задано " << number(r.fpdRequestedMHz)
      << " МГц при частоте ОГ " << number(r.frefMHz) << " МГц)\n";
    s << "N = " << r.N << ", FRAC = " << r.frac << (r.direct ? " (в DIRECT не передаются)" : "")
      << ", предделитель " << r.prescalerCode << " (LowBand " << r.lowBand << ")\n";
    if (r.direct) {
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
    Json j;
    j["mode"] = ops::modeName(r.mode);
    j["profile"] = r.profile >= 0 ? Json(r.profile) : Json(nullptr);
    j["trigger"] = r.trigger;
    j["fref_mhz"] = r.frefMHz;
    j["fpd_requested_mhz"] = r.fpdRequestedMHz;
    j["R"] = r.R;
    j["fpd_mhz"] = r.fpdMHz;
    j["N"] = r.N;
    j["frac"] = r.frac;
    j["prescaler_code"] = r.prescalerCode;
    j["low_band"] = r.lowBand;
    j["fout_requested_mhz"] = r.foutRequestedMHz;
    j["fout_actual_mhz"] = r.foutActualMHz;
    j["fout_error_hz"] = r.foutErrorHz;
    if (r.sweep) {
        const ops::SweepReport& w = *r.sweep;
        j["sweep"] = {{"step_khz_requested", w.stepKHzRequested},
                      {"step_khz", w.stepKHz},
                      {"deviation_mhz_requested", w.deviationMHzRequested},
                      {"deviation_mhz", w.deviationMHz},
                      {"duration_us_requested", w.durationUsRequested},
                      {"duration_us", w.durationUs},
                      {"step_word", w.stepWord},
                      {"steps", w.steps},
                      {"dwell_cycles", w.dwellCycles},
                      {"dwell_us", w.dwellUs},
                      {"repeat", w.repeat},
                      {"down", w.down}};
    } else {
        j["sweep"] = nullptr;
    }
    if (r.direct) {
        j["direct"] = {{"ref_div_code", r.direct->refDivCode},
                       {"fpd_mhz", r.direct->fpdMHz},
                       {"divider", r.direct->divider}};
    } else {
        j["direct"] = nullptr;
    }
    Json words = Json::array();
    for (const ops::ReportWord& w : r.words) {
        words.push_back({{"register", ops::registerName(w.address)}, {"word", ops::wordText(w.word)}});
    }
    j["registers"] = std::move(words);
    Json packets = Json::array();
    for (const chip::PacketBytes& p : r.packets) packets.push_back(ops::packetText(p));
    j["packets"] = std::move(packets);
    Json texts = Json::object();
    for (const chip::TextWrite& t : r.texts) texts[std::string(chip::boxControlName(t.box))] = t.text;
    j["texts"] = std::move(texts);
    return j;
}

std::string applyText(const ops::ApplyResult& result, bool verify) {
    std::ostringstream s;
    std::vector<int> untouched, unread;
    for (const ops::ProfileOutcome& p : result.profiles) {
        if (!p.attempted) {
            untouched.push_back(p.profile);
            continue;
        }
        s << "Профиль " << twoDigits(p.profile) << ": ";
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
        s << "Расхождение: профиль " << twoDigits(m.profile) << ", " << ops::registerName(m.address)
          << ": в файле " << ops::wordText(m.expected) << ", считано " << ops::wordText(m.actual) << ".\n";
    }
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
    Json profiles = Json::array();
    for (const ops::ProfileOutcome& p : result.profiles) {
        Json e;
        e["profile"] = p.profile;
        e["write"] = p.attempted ? statusName(p.write.status) : "not-attempted";
        e["sent"] = p.write.sent;
        e["total"] = p.write.total;
        e["read"] = p.read ? Json(statusName(p.read->status)) : Json(nullptr);
        profiles.push_back(std::move(e));
    }
    Json mismatches = Json::array();
    for (const ops::Mismatch& m : result.mismatches) {
        mismatches.push_back({{"profile", m.profile},
                              {"register", ops::registerName(m.address)},
                              {"expected", ops::wordText(m.expected)},
                              {"actual", ops::wordText(m.actual)}});
    }
    Json j;
    j["verify"] = verify;
    j["verified"] = result.verified;
    j["packets"] = result.packets;
    j["profiles"] = std::move(profiles);
    j["mismatches"] = std::move(mismatches);
    return j;
}

}  // namespace cli
