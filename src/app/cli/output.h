#pragma once
// What pll-ctl prints: the same fields for people (Russian text) and for scripts (JSON).
#include <nlohmann/json.hpp>
#include <string>

#include "ops/batch.h"
#include "ops/operations.h"
#include "ops/report_fields.h"
#include "ops/request.h"

namespace cli {

using Json = nlohmann::ordered_json;

/// A number as people read it here: up to 15 significant digits, decimal comma, never an exponent.
std::string number(double v);

/// The fields the operations report, as JSON: objects keep their fields' order.
Json toJson(const ops::Field& field);
/// The exit code of a request's outcome.
int exitCodeOf(ops::Status status);

std::string planReportText(const ops::PlanReport& report);
Json planReportJson(const ops::PlanReport& report);

/// The lines people read after each request, beside the JSON fields of the same result.
/// "Отправлено S из T пакетов в профиль PP." after a press, or how far a failed one got ("" if nowhere).
std::string writeText(const ops::Outcome& outcome, int profile);
std::string activateText(int profile);
std::string powerText(bool on);
std::string externalText(bool on);
/// One register read back: "R08 844680".
std::string registerRowText(std::uint8_t address, chip::RegisterWord word);
/// What a raw word did when sent ("R09=914000: включён профиль 05.").
std::string wordEffectText(std::uint8_t address, chip::RegisterWord word, const std::string& effect);
/// "Профиль PP: отправлено S из T слов." after write-regs.
std::string writeRegsText(int profile, const ops::Outcome& outcome);
/// "Работает профиль PP." after a batch that leaves a profile running.
std::string runningText(int profile);
/// A dump: read `read` profiles, `running` runs now; with the file it went to, or that it was not written.
std::string dumpSummaryText(std::size_t read, int running);
std::string dumpWrittenText(std::size_t read, int running, const std::string& file);
std::string dumpNotWrittenText(std::size_t read, std::size_t asked);

/// The profiles of an apply, line by line: written, written in part, read back, not touched.
std::string applyText(const ops::ApplyResult& result, bool verify);
Json applyJson(const ops::ApplyResult& result, bool verify);

}  // namespace cli
