#pragma once
// The three frequency plans and the whole "Записать данные" computation, from
// box and list texts to the packets the handler sends and the texts it writes back.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chip/register_words.h"

namespace chip {

/// The list texts that the fixed-frequency plan reads.
struct Selections {
    std::string dsm;  ///< CBoxDSM
    std::string icp;  ///< CBoxIcp
    std::string pdp;  ///< CBoxPDP
    std::string out;  ///< CBoxOUT
};

struct FixedPlan {
    int R = 0;              ///< reference divider, 1..16383
    double fpd = 0;         ///< actual PFD frequency Fref / R, MHz
    int N = 0;              ///< integer divider, 0..32767
    int prescalerCode = 0;  ///< 0..2
    int lowBand = 0;        ///< 1 exactly when prescalerCode is 0
    std::int32_t frac = 0;  ///< fractional numerator, 0..65535
    double foutActual = 0;  ///< Fpd x (N + FRAC / 65535)
    int sdmMode = 0, chargePump = 0, pdPolarity = 0, outSelect = 0;
    /// R00, R02, R04, R06, R08, R0A, R0C, in this order.
    std::array<RegisterWord, 7> words{};
};

/// The numeric boxes that a press of "Записать данные" may rewrite.
enum class Box { Fref, Fpd, Fout, Dev, Step, Time };

/// The window's name of a box: "TxtFref", "TxtFpd", "TxtFout", "TxtDev", "TxtStep", "TxtTime".
std::string_view boxControlName(Box box);

/// A plan either gives its result or a message for the user; never both.
template <class T>
struct PlanResult {
    std::optional<T> value;
    std::string error;  ///< Russian message naming the box and the accepted values
    /// The box the message names, so that a face can name the input its user typed for it.
    std::optional<Box> errorBox;
    bool ok() const { return value.has_value(); }
};

/// R, Fpd, N, FRAC, the band and the seven fixed words; an error for a zero or non-finite Fref or
/// FpdWanted, an R that would round to 0, an Fpd whose text would read back as infinity, or an N
/// beyond 16 bits.
PlanResult<FixedPlan> RunFixedPlan(double fref, double fpdWanted, double fout, const Selections& sel);

struct LfmPlan {
    RegisterWord r01 = 0, r03 = 0, r05 = 0;
    int stepWord = 0;    ///< SweepStepWord, 20 bits
    int sweepSteps = 0;  ///< SweepSteps, 0..4095
    int dwell = 0;       ///< StepDwell, 1..255
    int repeat = 0, down = 0;
    /// New values for TxtStep, TxtDev and TxtTime where the plan pulled an input into range.
    std::optional<double> newStep, newDev, newTime;
};

/// R01, R03, R05 of a sweep from the start frequency, pulling step, deviation and duration into range
/// (infinite ones included); an error for a step or deviation of zero, and where a product overflows or
/// a quotient underflows to 0 on its way into a word or a corrected text.
PlanResult<LfmPlan> RunLfmPlan(double dev, double step, double time, double fpd,
                               const std::string& repeatText, const std::string& dirText);

struct DirectPlan {
    int refDivCode = 0;                    ///< the reference is divided by 2^refDivCode
    double fpdDirect = 0;                  ///< written to TxtFpd
    int nDirect = 0;                       ///< 0..511, bits INT8..INT0
    double foutDirect = 0;                 ///< written to TxtFout
    std::array<std::uint8_t, 6> packet{};  ///< bytes 0..5 of the DIRECT pin packet
};

/// The DIRECT pin packet from the fixed plan's results; an error when NDirect exceeds the nine INT pins
/// (511), or when the frequency the pins select is beyond the largest number.
PlanResult<DirectPlan> RunDirectPlan(double fref, const FixedPlan& fixed);

enum class Mode { Fixed, Lfm, Direct };

struct TextWrite {
    Box box;
    std::string text;
    bool operator==(const TextWrite&) const = default;
};

/// Leading bytes of PacketBuffer that one packet sets (0..3 for a word, 0..5 for the pin packet).
struct PacketBytes {
    std::uint8_t count = 0;
    std::array<std::uint8_t, 6> bytes{};
    bool operator==(const PacketBytes&) const = default;
};

/// The CmdWriteWord packet of one register word: bytes 0..3.
PacketBytes wordPacket(RegisterWord w);

/// Every text the handler reads, as the window holds it at the press.
struct WriteDataInputs {
    std::string fref, fpd, fout;           // TxtFref, TxtFpd, TxtFout
    std::string dsm, icp, pdp, trig, out;  // CBoxDSM, CBoxIcp, CBoxPDP, CBoxTrig, CBoxOUT
    std::string recProfile;                // CBoxRecP
    std::string dev, step, time;           // TxtDev, TxtStep, TxtTime
    std::string repeat, dir;               // CBoxRepeat, CBoxDir
};

/// The whole computation of one press. Texts are written back in `writes` order even when
/// `error` is set (only those prepared before the fault); `packets` is empty on error, so a
/// press either sends its whole sequence or nothing.
struct WriteDataPlan {
    std::vector<TextWrite> writes;
    std::string error;
    /// The box `error` names; none when it names a list (the profile).
    std::optional<Box> errorBox;
    std::vector<PacketBytes> packets;
    /// The profile the words go to (CBoxRecP); -1 in DIRECT mode, which writes no profile, or when refused.
    int profile = -1;
    /// The prepared values of TxtFref, TxtFpd, TxtFout and, in LFM mode, TxtDev, TxtStep, TxtTime.
    std::array<double, 3> fixedInputs{};
    std::array<double, 3> lfmInputs{};
    /// The plans' own results, for whoever reports what the press computes.
    std::optional<FixedPlan> fixed;
    std::optional<LfmPlan> lfm;
    std::optional<DirectPlan> direct;
    bool ok() const { return error.empty(); }
};

/// Everything one press of "Записать данные" computes, in the order the handler does it.
WriteDataPlan PlanWriteData(const WriteDataInputs& in, Mode mode, char decimalSeparator);

}  // namespace chip
