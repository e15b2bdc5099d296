// One press of "Записать данные": the texts written back and the packets, in order, for each mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip/numeric_text.h"
#include "chip/plans.h"

namespace chip {
namespace {

// The window as it opens.
WriteDataInputs initialInputs() {
    WriteDataInputs in;
    in.fref = "50";
    in.fpd = "25";
    in.fout = "3600";
    in.dsm = "Дробный - SDM3";
    in.icp = "5 мА";
    in.pdp = "-";
    in.trig = "Запуск от МК";
    in.out = "Сигнал захвата (Lock)";
    in.recProfile = "00";
    in.dev = "10";
    in.step = "500";
    in.time = "50";
    in.repeat = "Повторять";
    in.dir = "Вверх по частоте";
    return in;
}

std::vector<RegisterWord> wordsOf(const WriteDataPlan& plan) {
    std::vector<RegisterWord> words;
    for (const PacketBytes& p : plan.packets) {
        EXPECT_EQ(p.count, 4);
        EXPECT_EQ(p.bytes[0], 0x0F);
        words.push_back((RegisterWord{p.bytes[1]} << 16) | (RegisterWord{p.bytes[2]} << 8) | p.bytes[3]);
    }
    return words;
}

const std::vector<RegisterWord> kInitialFixedWords = {0x700000, 0x000002, 0x200090, 0x400000,
                                                      0x60FFFF, 0x840648, 0xA00007, 0xC00015,
                                                      0x100000, 0x300000, 0x500000};

TEST(WriteData, FixedModeWithTheInitialTexts) {
    const WriteDataPlan plan = PlanWriteData(initialInputs(), Mode::Fixed, ',');
    ASSERT_TRUE(plan.ok()) << plan.error;
    EXPECT_EQ(wordsOf(plan), kInitialFixedWords);
    const std::vector<TextWrite> writes = {
        {Box::Fref, "50"}, {Box::Fpd, "25"}, {Box::Fout, "3600"}, {Box::Fpd, "25"}};
    EXPECT_EQ(plan.writes, writes);
}

TEST(WriteData, LfmModeWithTheInitialTexts) {
    const WriteDataPlan plan = PlanWriteData(initialInputs(), Mode::Lfm, ',');
    ASSERT_TRUE(plan.ok()) << plan.error;
    EXPECT_EQ(wordsOf(plan),
              (std::vector<RegisterWord>{0x700000, 0x000002, 0x200090, 0x400000, 0x60FFFF, 0x840648, 0xA00007,
                                         0xC00015, 0x1051EB, 0x30143E, 0x500004}));
    const std::vector<TextWrite> writes = {{Box::Fref, "50"}, {Box::Fpd, "25"}, {Box::Fout, "3600"},
                                           {Box::Fpd, "25"},  {Box::Dev, "10"}, {Box::Step, "500"},
                                           {Box::Time, "50"}};
    EXPECT_EQ(plan.writes, writes);
}

TEST(WriteData, DirectModeSendsOnlyThePinPacket) {
    WriteDataInputs in = initialInputs();
    in.recProfile = "не профиль";  // DIRECT mode does not use it
    const WriteDataPlan plan = PlanWriteData(in, Mode::Direct, ',');
    ASSERT_TRUE(plan.ok()) << plan.error;
    ASSERT_EQ(plan.packets.size(), 1u);
    EXPECT_EQ(plan.packets[0].count, 6);
    EXPECT_EQ(plan.packets[0].bytes, (std::array<std::uint8_t, 6>{0x0F, 0x04, 0x16, 0x00, 0x09, 0x12}));
    const std::vector<TextWrite> writes = {{Box::Fref, "50"}, {Box::Fpd, "25"}, {Box::Fout, "3600"},
                                           {Box::Fpd, "25"},  {Box::Fpd, "25"}, {Box::Fout, "3600"}};
    EXPECT_EQ(plan.writes, writes);
}

TEST(WriteData, DirectModeShowsWhatThePinsSelect) {
    WriteDataInputs in = initialInputs();
    in.fpd = "10";
    const WriteDataPlan plan = PlanWriteData(in, Mode::Direct, ',');
    ASSERT_TRUE(plan.ok()) << plan.error;
    EXPECT_EQ(plan.packets[0].bytes, (std::array<std::uint8_t, 6>{0x0F, 0x04, 0x26, 0x80, 0x04, 0x12}));
    ASSERT_EQ(plan.writes.size(), 6u);
    EXPECT_EQ(plan.writes[4], (TextWrite{Box::Fpd, "12,5"}));
    EXPECT_EQ(plan.writes[5], (TextWrite{Box::Fout, "3600"}));
}

TEST(WriteData, ProfileAndTriggerGoIntoTheFirstWord) {
    struct Case {
        const char* profile;
        const char* trig;
        RegisterWord first;
    };
    const Case cases[] = {
        {"07", "Внешний запуск", 0x71C001}, {"31", "Внешний запуск", 0x77C001},
        {"00", "Запуск от МК", 0x700000},   {" 5 ", "Запуск от МК", 0x714000},
        {"05", "внешний запуск", 0x714000},
    };
    for (Mode mode : {Mode::Fixed, Mode::Lfm}) {
        for (const Case& c : cases) {
            WriteDataInputs in = initialInputs();
            in.recProfile = c.profile;
            in.trig = c.trig;
            const WriteDataPlan plan = PlanWriteData(in, mode, ',');
            ASSERT_TRUE(plan.ok()) << plan.error;
            ASSERT_EQ(plan.packets.size(), 11u);
            EXPECT_EQ(wordsOf(plan).front(), c.first) << c.profile << " " << c.trig;
        }
    }
}

TEST(WriteData, TextsAreCleanedDefaultedAndWrittenBack) {
    WriteDataInputs in = initialInputs();
    in.fref = "abc";
    in.fpd = "";
    in.fout = "3 600,5 МГц";
    const WriteDataPlan plan = PlanWriteData(in, Mode::Fixed, '.');
    ASSERT_TRUE(plan.ok()) << plan.error;
    const std::vector<TextWrite> writes = {
        {Box::Fref, "50"}, {Box::Fpd, "50"}, {Box::Fout, "3600,5"}, {Box::Fpd, "50"}};
    EXPECT_EQ(plan.writes, writes);
    // R 1, N 72, FRAC 65535 x 0.01 = 655.35 -> 655
    EXPECT_EQ(wordsOf(plan)[1], 0x000001u);
    EXPECT_EQ(wordsOf(plan)[2], 0x200048u);
    EXPECT_EQ(wordsOf(plan)[3], 0x40028Fu);
}

TEST(WriteData, ThePfdWrittenBackUsesTheGivenSeparator) {
    WriteDataInputs in = initialInputs();
    in.fref = "10";
    in.fpd = "3";
    EXPECT_EQ(PlanWriteData(in, Mode::Fixed, ',').writes.back(), (TextWrite{Box::Fpd, "3,33333333333333"}));
    EXPECT_EQ(PlanWriteData(in, Mode::Fixed, '.').writes.back(), (TextWrite{Box::Fpd, "3.33333333333333"}));
}

TEST(WriteData, LfmCorrectionsAreWrittenInTheOrderStepDevTime) {
    WriteDataInputs in = initialInputs();
    in.step = "30000";
    in.dev = "200000";
    const WriteDataPlan plan = PlanWriteData(in, Mode::Lfm, ',');
    ASSERT_TRUE(plan.ok()) << plan.error;
    const std::vector<TextWrite> tail(plan.writes.end() - 3, plan.writes.end());
    const std::vector<TextWrite> corrections = {
        {Box::Step, "25000"}, {Box::Dev, "102375"}, {Box::Time, "163,8"}};
    EXPECT_EQ(tail, corrections);
    EXPECT_EQ(wordsOf(plan).back(), 0x500004u);
}

TEST(WriteData, ASecondPressFromTheWrittenBackTextsSendsTheSame) {
    // The texts a press leaves in the boxes are the next press's inputs; they must not drift.
    struct Case {
        Mode mode;
        const char *fref, *fpd, *fout, *dev, *step, *time;
    };
    const Case cases[] = {
        {Mode::Fixed, "10", "3", "3601,7", "10", "500", "50"},
        {Mode::Fixed, "50", "0,002", "10", "10", "500", "50"},
        {Mode::Lfm, "50", "25", "3600", "200000", "30000", "50"},
        {Mode::Lfm, "50", "25", "3600", "10", "30000", "50"},
        {Mode::Lfm, "50", "25", "3600", "3000", "500", "50"},
        {Mode::Lfm, "50", "25", "3600", "10", "500", "2000"},
        {Mode::Direct, "50", "8", "1000", "10", "500", "50"},
        {Mode::Direct, "50", "25", "3610", "10", "500", "50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fpd) + " " + c.fout + " " + c.dev + " " + c.step + " " + c.time);
        WriteDataInputs in = initialInputs();
        in.fref = c.fref;
        in.fpd = c.fpd;
        in.fout = c.fout;
        in.dev = c.dev;
        in.step = c.step;
        in.time = c.time;
        const WriteDataPlan first = PlanWriteData(in, c.mode, ',');
        ASSERT_TRUE(first.ok()) << first.error;
        for (const TextWrite& w : first.writes) {
            std::string* box[] = {&in.fref, &in.fpd, &in.fout, &in.dev, &in.step, &in.time};
            *box[static_cast<int>(w.box)] = w.text;
        }
        const WriteDataPlan second = PlanWriteData(in, c.mode, ',');
        ASSERT_TRUE(second.ok()) << second.error;
        ASSERT_EQ(second.packets.size(), first.packets.size());
        for (std::size_t i = 0; i < first.packets.size(); ++i) {
            EXPECT_EQ(second.packets[i].bytes, first.packets[i].bytes) << "packet " << i;
        }
    }
}

TEST(WriteData, AFaultSendsNothingButKeepsTheWritesMadeBeforeIt) {
    struct Case {
        const char* name;
        Mode mode;
        void (*edit)(WriteDataInputs&);
        std::size_t writesBeforeFault;
        const char* label;
    };
    const Case cases[] = {
        {"zero reference", Mode::Fixed, [](WriteDataInputs& in) { in.fref = "0,0"; }, 3, "«Частота ОГ, МГц»"},
        {"zero PFD", Mode::Lfm, [](WriteDataInputs& in) { in.fpd = "00"; }, 3, "«Частота ФД, МГц»"},
        {"PFD above twice the reference", Mode::Direct, [](WriteDataInputs& in) { in.fpd = "100"; }, 3,
         "«Частота ФД, МГц»"},
        {"N beyond 16 bits", Mode::Fixed, [](WriteDataInputs& in) { in.fout = "1" + std::string(400, '0'); },
         3, "«Значение частоты выходного сигнала, МГц»"},
        {"N beyond 16 bits, LFM label", Mode::Lfm, [](WriteDataInputs& in) { in.fout = "900000"; }, 3,
         "«Начальная частота ЛЧМ-сигнала, МГц»"},
        {"NDirect above 511", Mode::Direct, [](WriteDataInputs& in) { in.fout = "30000"; }, 5,
         "«Значение частоты выходного сигнала, МГц»"},
        {"profile 32", Mode::Fixed, [](WriteDataInputs& in) { in.recProfile = "32"; }, 4,
         "«Запись в профиль»"},
        {"profile not a number", Mode::Lfm, [](WriteDataInputs& in) { in.recProfile = "abc"; }, 4,
         "«Запись в профиль»"},
        {"fractional profile", Mode::Fixed, [](WriteDataInputs& in) { in.recProfile = "1,5"; }, 4,
         "«Запись в профиль»"},
        {"zero step", Mode::Lfm, [](WriteDataInputs& in) { in.step = "0,0"; }, 7, "«Шаг ч-ты, кГц»"},
        {"zero deviation", Mode::Lfm, [](WriteDataInputs& in) { in.dev = "00"; }, 7, "«Девиация, МГц»"},
        // Magnitudes whose products would overflow or whose quotients would underflow to 0.
        {"step cut to a PFD of 10^300 overflows the step word", Mode::Lfm,
         [](WriteDataInputs& in) {
             in.fref = "1" + std::string(300, '0');
             in.fpd = "";
             in.step = std::string(400, '9');
         },
         8, "«Шаг ч-ты, кГц»"},
        {"subnormal reference: the sweep time overflows", Mode::Lfm,
         [](WriteDataInputs& in) {
             in.fref = "0," + std::string(318, '0') + "7";
             in.fpd = "";
             in.fout = "0,0";
             in.dev = "1";
         },
         9, "«Частота ФД, МГц»"},
        {"deviation of hundreds of zeros against a 10^300 MHz step", Mode::Lfm,
         [](WriteDataInputs& in) {
             in.fref = "1" + std::string(300, '0');
             in.fpd = "";
             in.fout = "1";
             in.step = "1" + std::string(300, '0');
             in.dev = "0," + std::string(300, '0') + "1";
         },
         7, "«Девиация, МГц»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDataInputs in = initialInputs();
        c.edit(in);
        const WriteDataPlan plan = PlanWriteData(in, c.mode, ',');
        EXPECT_FALSE(plan.ok());
        EXPECT_NE(plan.error.find(c.label), std::string::npos) << plan.error;
        EXPECT_TRUE(plan.packets.empty());
        EXPECT_EQ(plan.writes.size(), c.writesBeforeFault);
    }
}

TEST(WriteData, ExtremeValuesAreSentAndTheirTextsReadBack) {
    // Far beyond the usual magnitudes the words are still defined: the press sends them, and every
    // text it writes back is clean and taken by the next press without a message.
    const std::string huge = "1" + std::string(300, '0');  // 10^300
    const std::string infinite(400, '9');                  // reads as infinity
    const std::string tiny = "0," + std::string(300, '0') + "1";
    struct Case {
        std::string fref, fpd, fout, dev, step, time;
    };
    const Case cases[] = {
        {"1000000000", "1000000000", "1000000000", "1000000000", "1000000000", "1000000000"},
        {"0,000000001", "0,000000001", "0,000000001", "0,000000001", "0,000000001", "0,000000001"},
        {"0,000000001", "0,000000001", "0,00001", "1000000000", "0,000000001", "1000000000"},
        {"1000000000", "0,000000001", "1000000000", "0,000000001", "1000000000", "0"},
        {huge, "", huge, huge, huge, infinite},
        {"0," + std::string(300, '0') + "5", "", "0,0", tiny, tiny, "00"},
        {huge, "1", "3600", "10", "500", "50"},
        {"50", "25", "3600", infinite, infinite, infinite},
        {"1000000001", "500000000", "1500000000", "1000000001", "1000000001", "2000000000"},
    };
    for (const Case& c : cases) {
        WriteDataInputs in = initialInputs();
        in.fref = c.fref, in.fpd = c.fpd, in.fout = c.fout, in.dev = c.dev, in.step = c.step,
        in.time = c.time;
        for (Mode mode : {Mode::Fixed, Mode::Lfm}) {
            SCOPED_TRACE(c.fref.substr(0, 20) + " " + c.fpd.substr(0, 20) + " " + c.dev.substr(0, 20) + " " +
                         c.step.substr(0, 20) + " " + c.time.substr(0, 20));
            const WriteDataPlan plan = PlanWriteData(in, mode, ',');
            ASSERT_TRUE(plan.ok()) << plan.error;
            EXPECT_EQ(plan.packets.size(), 11u);
            WriteDataInputs again = in;
            for (const TextWrite& w : plan.writes) {
                EXPECT_TRUE(isCleanNumberText(w.text)) << w.text;
                EXPECT_NE(w.text, "0");
                std::string* box[] = {&again.fref, &again.fpd,  &again.fout,
                                      &again.dev,  &again.step, &again.time};
                *box[static_cast<int>(w.box)] = w.text;
            }
            const WriteDataPlan second = PlanWriteData(again, mode, ',');
            EXPECT_TRUE(second.ok()) << second.error;
        }
    }
}

TEST(WriteData, InputsBeyondABillionArePulledIntoRange) {
    struct Case {
        const char* name;
        Mode mode;
        void (*edit)(WriteDataInputs&);
        std::size_t word;  // index of the word that shows the correction
        RegisterWord expected;
        std::vector<TextWrite> corrections;  // the last texts the press writes back
    };
    const Case cases[] = {
        {"duration",
         Mode::Lfm,
         [](WriteDataInputs& in) { in.time = "2000000000"; },
         9,
         0x3014FF,
         {{Box::Time, "204"}}},
        {"step",
         Mode::Lfm,
         [](WriteDataInputs& in) { in.step = "1000000001"; },
         8,
         0x1FFFF0,
         {{Box::Step, "25000"}, {Box::Time, "4,08"}}},
        {"deviation",
         Mode::Lfm,
         [](WriteDataInputs& in) { in.dev = "1000000001"; },
         9,
         0x3FFF01,
         {{Box::Dev, "2047,5"}, {Box::Time, "163,8"}}},
        {"reference",
         Mode::Fixed,
         [](WriteDataInputs& in) {
             in.fref = "1000000001";
             in.fpd = "500000000";
         },
         1,
         0x000002,
         {{Box::Fpd, "500000000,5"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDataInputs in = initialInputs();
        c.edit(in);
        const WriteDataPlan plan = PlanWriteData(in, c.mode, ',');
        ASSERT_TRUE(plan.ok()) << plan.error;
        ASSERT_EQ(plan.packets.size(), 11u);
        EXPECT_EQ(wordsOf(plan)[c.word], c.expected) << std::hex << wordsOf(plan)[c.word];
        ASSERT_GE(plan.writes.size(), c.corrections.size());
        const std::vector<TextWrite> tail(
            plan.writes.end() - static_cast<std::ptrdiff_t>(c.corrections.size()), plan.writes.end());
        EXPECT_EQ(tail, c.corrections);
    }
}

TEST(WriteData, ADirectRefusalShowsThePinFrequencyItQuotes) {
    // R 5 gives Fpd 10, but the pins divide by 4: the message and the box both give 12,5.
    WriteDataInputs in = initialInputs();
    in.fpd = "10";
    in.fout = "30000";
    const WriteDataPlan plan = PlanWriteData(in, Mode::Direct, ',');
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(
        plan.error,
        "Недопустимое значение «Значение частоты выходного сигнала, МГц»: в режиме DIRECT нужно число не "
        "больше 6387,5 (511 × 12,5 МГц).");
    EXPECT_TRUE(plan.packets.empty());
    ASSERT_FALSE(plan.writes.empty());
    EXPECT_EQ(plan.writes.back(), (TextWrite{Box::Fpd, "12,5"}));
}

TEST(WriteData, AFaultStillShowsTheCleanedTexts) {
    WriteDataInputs in = initialInputs();
    in.step = " 0,0 кГц";
    in.dev = "x.5";
    const WriteDataPlan plan = PlanWriteData(in, Mode::Lfm, ',');
    ASSERT_FALSE(plan.ok());
    const std::vector<TextWrite> lfmWrites(plan.writes.end() - 3, plan.writes.end());
    const std::vector<TextWrite> expected = {{Box::Dev, "0.5"}, {Box::Step, "0,0"}, {Box::Time, "50"}};
    EXPECT_EQ(lfmWrites, expected);
}

}  // namespace

// Readable failures for the write lists; gtest finds it next to the type.
void PrintTo(const TextWrite& w, std::ostream* os) {
    *os << "{box " << static_cast<int>(w.box) << ", «" << w.text << "»}";
}

}  // namespace chip
