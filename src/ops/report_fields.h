#pragma once
// The fields of what the operations report, named once: pll-ctl prints them as JSON, the Python module
// returns them as dicts and exception attributes, both from these lists. A field is a name and a value
// of a few plain kinds; an object's fields keep their order.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ops/batch.h"
#include "ops/operations.h"
#include "ops/request.h"

namespace ops {

/// A reported value: null, a truth value, an integer, a real number, a text, a list or an object.
class Field {
  public:
    enum class Kind { Null, Bool, Int, Real, Text, List, Object };

    Field() = default;
    Field(std::nullptr_t) {}
    Field(bool v) : kind_(Kind::Bool), int_(v) {}
    Field(int v) : kind_(Kind::Int), int_(v) {}
    Field(std::int64_t v) : kind_(Kind::Int), int_(v) {}
    Field(double v) : kind_(Kind::Real), real_(v) {}
    Field(std::string v) : kind_(Kind::Text), text_(std::move(v)) {}
    Field(const char* v) : kind_(Kind::Text), text_(v) {}

    static Field list() { return Field(Kind::List); }
    static Field object() { return Field(Kind::Object); }

    /// Adds an item to a list.
    Field& push(Field item) {
        items_.push_back(std::move(item));
        return *this;
    }
    /// Adds a named field to an object, after the ones already there.
    Field& add(std::string name, Field value) {
        names_.push_back(std::move(name));
        items_.push_back(std::move(value));
        return *this;
    }

    Kind kind() const { return kind_; }
    bool boolean() const { return int_ != 0; }
    std::int64_t integer() const { return int_; }
    double real() const { return real_; }
    const std::string& text() const { return text_; }
    /// A list's items, or an object's values in order.
    const std::vector<Field>& items() const { return items_; }
    /// An object's names, one per item.
    const std::vector<std::string>& names() const { return names_; }
    /// An object's field by name, or nullptr.
    const Field* find(std::string_view name) const;

  private:
    explicit Field(Kind kind) : kind_(kind) {}
    Kind kind_ = Kind::Null;
    std::int64_t int_ = 0;
    double real_ = 0;
    std::string text_;
    std::vector<std::string> names_;
    std::vector<Field> items_;
};

/// "done", "refused", "board-absent", "dropped", "board-error", "busy".
std::string statusName(Status status);

/// An LFM press's sweep, and a DIRECT press's pins: the objects under "sweep" and "direct" below.
Field sweepFields(const SweepReport& sweep);
Field directFields(const DirectReport& direct);

/// A computed press: mode, profile, trigger, the figures, sweep, direct, registers, packets and the
/// texts the window would show, by control name.
Field planReportFields(const PlanReport& report);

/// One profile of an apply: profile, write (its status, or "not-attempted"), sent, total, read (the
/// read-back's status, or null), complete.
Field profileOutcomeFields(const ProfileOutcome& outcome);

/// An apply beyond its outcome: verify, verified, packets, profiles (each as profileOutcomeFields),
/// mismatches.
Field applyFields(const ApplyResult& result, bool verify);

}  // namespace ops
