/*
 * Builds the named field trees that reports are made from: status names, a press's figures with
 * its sweep and direct parts, and an apply's per-profile outcomes and mismatches. Each builder
 * starts from Field::object() and chains add calls, so the order of names in the output is the
 * order of the calls. Parts that are absent become null fields instead of being left out: no
 * sweep, no direct part, a negative profile or no read-back. As a result every object of one kind
 * carries the same names. Lists are built with push and hold their rows in the order of the source
 * vectors.
 */
#include "ops/report_fields.h"

namespace ops {

// An object's names_ and items_ run in parallel, so index i of one matches index i of the other.
// The scan returns the first match, so a repeated name yields its first value. A list has no
// names, so the lookup gives nullptr.
const Field* Field::find(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) return &items_[i];
    }
    return nullptr;
}

std::string statusName(Status status) {
    switch (status) {
        case Status::Done:
            return "done";
        case Status::Refused:
            return "refused";
        case Status::BoardAbsent:
            return "board-absent";
        case Status::Dropped:
            return "dropped";
        case Status::BoardError:
            return "board-error";
        case Status::Busy:
            return "busy";
    }
    // Reached only for a Status value outside the named cases; it is reported as "board-error".
    return "board-error";
}

Field sweepFields(const SweepReport& w) {
    Field f = Field::object();
    f.add("step_khz_requested", w.stepKHzRequested)
        .add("step_khz", w.stepKHz)
        .add("deviation_mhz_requested", w.deviationMHzRequested)
        .add("deviation_mhz", w.deviationMHz)
        .add("duration_us_requested", w.durationUsRequested)
        .add("duration_us", w.durationUs)
        .add("step_word", w.stepWord)
        .add("steps", w.steps)
        .add("dwell_cycles", w.dwellCycles)
        .add("dwell_us", w.dwellUs)
        .add("repeat", w.repeat)
        .add("down", w.down);
    return f;
}

Field directFields(const DirectReport& d) {
    Field f = Field::object();
    f.add("ref_div_code", d.refDivCode).add("fpd_mhz", d.fpdMHz).add("divider", d.divider);
    return f;
}

Field planReportFields(const PlanReport& r) {
    Field f = Field::object();
    f.add("mode", std::string(modeName(r.mode)))
        .add("profile", r.profile >= 0 ? Field(r.profile) : Field())
        .add("trigger", r.trigger)
        .add("fref_mhz", r.frefMHz)
        .add("fpd_requested_mhz", r.fpdRequestedMHz)
        .add("R", r.R)
        .add("fpd_mhz", r.fpdMHz)
        .add("N", r.N)
        .add("frac", static_cast<std::int64_t>(r.frac))
        .add("prescaler_code", r.prescalerCode)
        .add("low_band", r.lowBand)
        .add("fout_requested_mhz", r.foutRequestedMHz)
        .add("fout_actual_mhz", r.foutActualMHz)
        .add("fout_error_hz", r.foutErrorHz);
    // The "sweep" and "direct" names are always present, holding null when the press has no such
    // part.
    f.add("sweep", r.sweep ? sweepFields(*r.sweep) : Field());
    f.add("direct", r.direct ? directFields(*r.direct) : Field());
    Field words = Field::list();
    for (const ReportWord& w : r.words) {
        Field row = Field::object();
        // For example address 2 with word 0x200090 gives the row "R02" and "200090".
        row.add("register", registerName(w.address)).add("word", wordText(w.word));
        words.push(std::move(row));
    }
    f.add("registers", std::move(words));
    Field packets = Field::list();
    // Each packet becomes its bytes as spaced two-digit hex, one text per packet in send order.
    for (const chip::PacketBytes& p : r.packets) packets.push(packetText(p));
    f.add("packets", std::move(packets));
    Field texts = Field::object();
    // makePlanReport keeps one text per box, so the control names here do not repeat.
    for (const chip::TextWrite& t : r.texts) texts.add(std::string(chip::boxControlName(t.box)), t.text);
    f.add("texts", std::move(texts));
    return f;
}

Field profileOutcomeFields(const ProfileOutcome& p) {
    Field f = Field::object();
    f.add("profile", p.profile)
        .add("write", p.attempted ? statusName(p.write.status) : "not-attempted")
        .add("sent", p.write.sent)
        .add("total", p.write.total)
        .add("read", p.read ? Field(statusName(p.read->status)) : Field())
        .add("complete", p.complete);
    return f;
}

Field applyFields(const ApplyResult& result, bool verify) {
    Field profiles = Field::list();
    for (const ProfileOutcome& p : result.profiles) profiles.push(profileOutcomeFields(p));
    Field mismatches = Field::list();
    for (const Mismatch& m : result.mismatches) {
        Field row = Field::object();
        row.add("profile", m.profile)
            .add("register", registerName(m.address))
            .add("expected", wordText(m.expected))
            .add("actual", wordText(m.actual));
        mismatches.push(std::move(row));
    }
    Field f = Field::object();
    // verify is the flag the caller asked for; verified comes from the result, so a caller can
    // tell a requested but unfinished verification apart.
    f.add("verify", verify)
        .add("verified", result.verified)
        .add("packets", result.packets)
        .add("profiles", std::move(profiles))
        .add("mismatches", std::move(mismatches));
    return f;
}

}  // namespace ops
