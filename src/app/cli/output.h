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

/// The profiles of an apply, line by line: written, written in part, read back, not touched.
std::string applyText(const ops::ApplyResult& result, bool verify);
Json applyJson(const ops::ApplyResult& result, bool verify);

}  // namespace cli
