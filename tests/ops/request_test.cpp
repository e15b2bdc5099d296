// Requests by key: list choices by text or position, and the report of what a press computes, checked
// against worked values.
#include "ops/request.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using ops::ListId;

// One lookup case: the list, the text given for it, and the item text expected back.
struct ListCase {
    ListId list;
    const char* given;
    const char* item;  ///< nullptr: refused
};

TEST(ResolveListItem, ByTextOrPositionAndNothingElse) {
    const ListCase cases[] = {
        {ListId::Dsm, "Дробный - SDM3", "Дробный - SDM3"},
        {ListId::Dsm, "0", "Целочисленный"},
        {ListId::Dsm, "05", "Дробный - SDM5"},
        {ListId::Dsm, "6", nullptr},
        {ListId::Dsm, "-1", nullptr},
        {ListId::Dsm, "", nullptr},
        {ListId::Dsm, "дробный - sdm3", nullptr},
        {ListId::Dsm, " 3", nullptr},
        {ListId::Icp, "2.5 мА", "2,5 мА"},
        {ListId::Icp, "0.625 мА", "0,625 мА"},
        {ListId::Icp, "4", "5 мА"},
        {ListId::Icp, "2,5", nullptr},
        {ListId::Out, "'0'", "'0'"},
        {ListId::Out, "6", "'Третье состояние'"},
        {ListId::Out, "Бит 6 делителя частоты", nullptr},
        {ListId::Pdp, "-", "-"},
        {ListId::Trig, "0", "Внешний запуск"},
        {ListId::Repeat, "Однократный", "Однократный"},
        {ListId::Dir, "1", "Вниз по частоте"},
        {ListId::RecProfile, "7", "07"},
        {ListId::RecProfile, "07", "07"},
        {ListId::RecProfile, "31", "31"},
        {ListId::RecProfile, "32", nullptr},
        {ListId::ActProfile, "1.5", nullptr},
    };
    // SCOPED_TRACE tags every failure with the given text, because all cases share this one loop.
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.given);
        const ops::Resolved r = ops::resolveListItem(c.list, c.given);
        // Accepted cases must return the expected item; refused ones must name the list in their
        // error by the label listLabel gives it.
        if (c.item) {
            EXPECT_EQ(r.text, c.item);
            EXPECT_TRUE(r.ok());
        } else {
            EXPECT_FALSE(r.ok());
            // The message names the list as the window labels it.
            EXPECT_NE(r.error.find(std::string(ops::listLabel(c.list))), std::string::npos) << r.error;
        }
    }
}

// The window's rule: an item exactly as the list writes it, or "'0'" for OUT; no position, no other
// separator, no blank or case of its own. The refusal begins as pll-ctl's does.
TEST(ExactListItem, OnlyTheItemsAsWrittenAndTheChipsTypedOnlyOut) {
    // Everything resolveListItem would rewrite is refused here: a position, a trailing blank, "."
    // for ICP's ",", Latin "mA", the U+2212 minus for PDP's "-", a lower-case first letter, and
    // "'0'" for any list but OUT.
    const ListCase cases[] = {
        {ListId::Dsm, "Дробный - SDM3", "Дробный - SDM3"},
        {ListId::Dsm, "3", nullptr},
        {ListId::Dsm, "Дробный - SDM3 ", nullptr},
        {ListId::Icp, "5 мА", "5 мА"},
        {ListId::Icp, "2.5 мА", nullptr},
        {ListId::Icp, "5 mA", nullptr},
        {ListId::Pdp, "−", nullptr},
        {ListId::Out, "'0'", "'0'"},
        {ListId::Dsm, "'0'", nullptr},
        {ListId::Out, "Бит 6 делителя частоты", nullptr},
        {ListId::Trig, "внешний запуск", nullptr},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.given);
        const ops::Resolved r = ops::exactListItem(c.list, c.given);
        if (c.item) {
            EXPECT_TRUE(r.ok());
            EXPECT_EQ(r.text, c.item);
            continue;
        }
        EXPECT_FALSE(r.ok());
        // Every refusal must start with exactly this prefix, quoting the given text and the list's
        // label; rfind(start, 0) == 0 is a prefix test.
        const std::string start = "Значение «" + std::string(c.given) + "» не из списка «" +
                                  std::string(ops::listLabel(c.list)) + "»: ";
        EXPECT_EQ(r.error.rfind(start, 0), 0u) << r.error;
        // Where resolveListItem also refuses the text, its error must open the same way. Where it
        // accepts, as "3" for DSM by position, nothing more is checked.
        const ops::Resolved cli = ops::resolveListItem(c.list, c.given);
        if (!cli.ok()) {
            EXPECT_EQ(cli.error.rfind(start, 0), 0u) << cli.error;
        }
    }
    // listOfControl gives the list behind a control name, and an empty result for a control that
    // is not a list, such as the frequency text box.
    EXPECT_EQ(ops::listOfControl("CBoxIcp"), ListId::Icp);
    EXPECT_FALSE(ops::listOfControl("TxtFout"));
}

// Blanks around the number are dropped and leading zeros kept, so " 5" and "05 " give 5 and
// "00031" gives 31. A sign, an inner blank, a separator, an exponent, words, 32 and above, and a
// number too long for any int are refused.
TEST(ParseProfileArgument, TheWindowsRuleForEveryFace) {
    const std::pair<const char*, int> accepted[] = {{"0", 0},   {"5", 5},      {" 5", 5},
                                                    {"05 ", 5}, {"00031", 31}, {"31", 31}};
    for (const auto& [text, profile] : accepted) {
        const ops::ProfileArgument a = ops::parseProfileArgument(text);
        ASSERT_TRUE(a.ok()) << text;
        EXPECT_EQ(*a.profile, profile) << text;
        EXPECT_EQ(a.error, "") << text;
    }
    for (const char* text : {"", " ", "32", "-1", "+5", "5 5", "5,0", "1e1", "Профиль 05", "99999999999"}) {
        const ops::ProfileArgument a = ops::parseProfileArgument(text);
        EXPECT_FALSE(a.ok()) << text;
        // Every refusal is the same fixed sentence with only the quoted text changing, so its
        // wording is checked whole.
        EXPECT_EQ(a.error, std::string("Номер профиля «") + text + "»: нужно целое число от 0 до 31.")
            << text;
    }
}

// strictNumberProblem returns an empty text for a plain decimal and the problem otherwise. A ","
// or "." separator passes, as do blanks or a no-break space between digit groups, blanks around
// the number, a missing whole or fraction part and leading zeros.
TEST(StrictNumber, PlainDecimalsPassAndEverythingTheWindowWouldRewriteIsRefused) {
    for (const char* text :
         {"2450,7", "2450.7", "2 450,7", "2\u00A0450,7", " 50 ", "0,5", ".5", "5.", "0.000001", "00025"}) {
        EXPECT_EQ(ops::strictNumberProblem(text), "") << text;
    }
    const char* notPlain =
        "нужно десятичное число: цифры и один разделитель «,» или «.», без знака, показателя "
        "степени и букв";
    // Two separators of any kinds are their own problem. A value of only blanks or a lone
    // separator counts as empty. All-zero values pass the form check but are refused for not being
    // above zero.
    const std::pair<const char*, std::string> refused[] = {
        {"2,450.7", "в числе больше одного десятичного разделителя"},
        {"1.2.3", "в числе больше одного десятичного разделителя"},
        {"1e3", notPlain},
        {"2.45e3", notPlain},
        {"-2450", notPlain},
        {"+5", notPlain},
        {"NaN", notPlain},
        {"inf", notPlain},
        {"0x100", notPlain},
        {"5 МГц", notPlain},
        {"\u22122450", notPlain},
        {"", "нужно десятичное число, а значение пустое"},
        {" ", "нужно десятичное число, а значение пустое"},
        {",", "нужно десятичное число, а значение пустое"},
        {"0", "нужно число больше нуля"},
        {"0,0", "нужно число больше нуля"},
        {"00", "нужно число больше нуля"},
    };
    for (const auto& [text, problem] : refused) EXPECT_EQ(ops::strictNumberProblem(text), problem) << text;

    // strictNumberRefusal returns an empty text when the value passes. Otherwise it gives the
    // option, the quoted value, the key's label in parentheses and the problem, ending with a
    // period.
    const ops::InputKey* fout = ops::findInputKey("fout");
    ASSERT_NE(fout, nullptr);
    EXPECT_EQ(ops::strictNumberRefusal("--fout", *fout, "2450,7"), "");
    EXPECT_EQ(ops::strictNumberRefusal("--fout", *fout, "0"),
              "--fout «0» («Значение частоты выходного сигнала, МГц»): нужно число больше нуля.");
}

// excerpt counts characters, not bytes, and appends "…" only when it cuts. Fifty "ж" of two UTF-8
// bytes each keep 40 characters, which is 80 bytes.
TEST(Excerpt, FortyCharactersAtMostAndWholeOnes) {
    EXPECT_EQ(ops::excerpt(""), "");
    EXPECT_EQ(ops::excerpt(std::string(40, 'x')), std::string(40, 'x'));
    EXPECT_EQ(ops::excerpt(std::string(41, 'x')), std::string(40, 'x') + "…");
    std::string cyrillic;
    for (int i = 0; i < 50; ++i) cyrillic += "ж";
    EXPECT_EQ(ops::excerpt(cyrillic), cyrillic.substr(0, 80) + "…");
    const ops::InputKey* fout = ops::findInputKey("fout");
    ASSERT_NE(fout, nullptr);
    // A one-mebibyte value still yields a refusal under 400 bytes, so the quoted value is cut
    // short rather than copied whole.
    EXPECT_LT(ops::strictNumberRefusal("--fout", *fout, std::string(1 << 20, 'x')).size(), 400u);
}

// makeRequest turns key/value pairs into a mode and the window's box texts. A list position
// becomes the item's text, as dsm "1" gives "Дробный - SDM1". Profile 9 becomes "09", fout stays
// as typed, and keys not given keep the window's initial text.
TEST(MakeRequest, KeysFillTheWindowsTextsAndRefuseWhatIsNone) {
    const std::vector<std::pair<std::string, std::string>> given = {
        {"mode", "lfm"}, {"fout", "2450,7"}, {"dsm", "1"}, {"profile", "9"}, {"dir", "Вниз по частоте"}};
    const ops::RequestResult r = ops::makeRequest(given);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.request->mode, chip::Mode::Lfm);
    EXPECT_EQ(r.request->inputs.fout, "2450,7");
    EXPECT_EQ(r.request->inputs.dsm, "Дробный - SDM1");
    EXPECT_EQ(r.request->inputs.recProfile, "09");
    EXPECT_EQ(r.request->inputs.dir, "Вниз по частоте");
    EXPECT_EQ(r.request->inputs.fref, "50");  // not given: the window's initial text

    // An unknown mode, a misspelt key and a PDP item that is not in the list are each refused with
    // a non-empty error.
    for (const std::vector<std::pair<std::string, std::string>>& bad :
         {std::vector<std::pair<std::string, std::string>>{{"mode", "sweep"}},
          {{"fuot", "3600"}},
          {{"pdp", "±"}}}) {
        const ops::RequestResult refused = ops::makeRequest(bad);
        EXPECT_FALSE(refused.ok());
        EXPECT_FALSE(refused.error.empty());
    }
}

// Builds the request, plans its write with ',' as the decimal separator, then reports the plan;
// both steps are expected to succeed.
ops::PlanReport reportOf(std::vector<std::pair<std::string, std::string>> given) {
    const ops::RequestResult r = ops::makeRequest(given);
    EXPECT_TRUE(r.ok()) << r.error;
    const chip::WriteDataPlan plan = chip::PlanWriteData(r.request->inputs, r.request->mode, ',');
    EXPECT_TRUE(plan.ok()) << plan.error;
    return ops::makePlanReport(plan, r.request->mode);
}

TEST(PlanReport, FixedModeWithAFractionalRatio) {
    const ops::PlanReport r = reportOf({{"fout", "2450,7"}, {"profile", "3"}, {"trig", "Внешний запуск"}});
    EXPECT_EQ(r.R, 2);
    EXPECT_EQ(r.fpdMHz, 25);
    EXPECT_EQ(r.N, 98);
    EXPECT_EQ(r.frac, 1835);
    EXPECT_EQ(r.prescalerCode, 1);
    EXPECT_EQ(r.profile, 3);
    EXPECT_EQ(r.trigger, 1);
    EXPECT_DOUBLE_EQ(r.foutRequestedMHz, 2450.7);
    // 25 x (98 + 1835 / 65535) MHz.
    EXPECT_NEAR(r.foutErrorHz, (25.0 * (98 + 1835.0 / 65535) - 2450.7) * 1e6, 1e-6);
    EXPECT_NEAR(r.foutErrorHz, 7.6295, 1e-4);
    // Send order: R07 first, then R00 to R0C by twos, then R01, R03 and R05, the same order that
    // raw profiles go out in.
    const std::vector<ops::ReportWord> words = {
        {0x7, 0x70C001}, {0x0, 0x000002}, {0x2, 0x200062}, {0x4, 0x40072B}, {0x6, 0x60FFFF}, {0x8, 0x840648},
        {0xA, 0xA00007}, {0xC, 0xC00015}, {0x1, 0x100000}, {0x3, 0x300000}, {0x5, 0x500000}};
    EXPECT_EQ(r.words, words);
    ASSERT_EQ(r.packets.size(), 11u);
    // packetText prints a packet's bytes as blank-separated upper-case hex. The first packet
    // carries R07's word 70C001 after the 0F byte.
    EXPECT_EQ(ops::packetText(r.packets[0]), "0F 70 C0 01");
    EXPECT_FALSE(r.sweep);
    EXPECT_FALSE(r.direct);
}

// Each step-word unit is 25 MHz / (16 × 65535), so 20971 gives about 499.995 kHz. Twenty steps of
// 62 cycles at 25 MHz take 2.48 µs each, a 49.6 µs pass against the 50 µs asked.
TEST(PlanReport, LfmSweepAsTheRegistersGiveIt) {
    const ops::PlanReport r = reportOf({{"mode", "lfm"}});
    ASSERT_TRUE(r.sweep);
    const ops::SweepReport& s = *r.sweep;
    EXPECT_EQ(s.stepWord, 20971);
    // One unit of the step word is 25 MHz / (16 x 65535).
    EXPECT_NEAR(s.stepKHz, 20971 * 25e3 / (16 * 65535.0), 1e-9);
    EXPECT_EQ(s.steps, 20);
    EXPECT_NEAR(s.deviationMHz, 20 * s.stepKHz / 1000, 1e-12);
    EXPECT_EQ(s.dwellCycles, 62);
    EXPECT_DOUBLE_EQ(s.dwellUs, 62 / 25.0);
    EXPECT_DOUBLE_EQ(s.durationUs, 20 * 62 / 25.0);
    EXPECT_DOUBLE_EQ(s.durationUsRequested, 50);
    EXPECT_TRUE(s.repeat);
    EXPECT_FALSE(s.down);
    // R05 is still sent last, but here its word differs from the 0x500000 of fixed mode.
    EXPECT_EQ(r.words.back(), (ops::ReportWord{0x5, 0x500004}));
}

// Direct mode sends one packet and no register words, and reports no profile (-1). 3610 MHz is
// asked but 3600 is reached, which is 144 × 25 MHz and 10 MHz below.
TEST(PlanReport, DirectModeReportsThePinsAndTheirFrequency) {
    const ops::PlanReport r = reportOf({{"mode", "direct"}, {"fout", "3610"}});
    ASSERT_TRUE(r.direct);
    EXPECT_EQ(r.direct->refDivCode, 1);
    EXPECT_EQ(r.direct->divider, 144);
    EXPECT_DOUBLE_EQ(r.foutActualMHz, 3600);
    EXPECT_DOUBLE_EQ(r.foutErrorHz, -10e6);
    EXPECT_EQ(r.profile, -1);
    EXPECT_TRUE(r.words.empty());
    ASSERT_EQ(r.packets.size(), 1u);
    EXPECT_EQ(ops::packetText(r.packets[0]), "0F 04 16 00 09 12");
    // What the window's boxes would show afterwards.
    const auto fout = std::find_if(r.texts.begin(), r.texts.end(),
                                   [](const chip::TextWrite& t) { return t.box == chip::Box::Fout; });
    ASSERT_NE(fout, r.texts.end());
    EXPECT_EQ(fout->text, "3600");
}

// The status line's summary of a press, from the report: the actual frequency to the hertz, its error
// to a tenth of a hertz, the sweep as the registers give it.
TEST(WriteSummary, ActualValuesInTheUsersSeparator) {
    // With step 250 and time 100, the LFM pass becomes 40 steps of 2.48 µs, 99.2 µs in all. Each
    // number uses the separator passed in.
    EXPECT_EQ(ops::writeSummary(reportOf({{"fout", "2450,7"}, {"profile", "3"}}), 11, ','),
              "Профиль 03: записано 11 слов; частота 2450,700008 МГц (+7,6 Гц)");
    EXPECT_EQ(
        ops::writeSummary(reportOf({{"mode", "lfm"}, {"step", "250"}, {"time", "100"}}), 11, '.'),
        "Профиль 00: записано 11 слов; начальная частота 3600 МГц (точно); шаг 250.0095 кГц, 40 шагов по "
        "2.48 мкс, проход 99.2 мкс");
    EXPECT_EQ(ops::writeSummary(reportOf({{"mode", "direct"}, {"fout", "3610"}}), 1, ','),
              "Выводы DIRECT: делитель ОГ 2, делитель N 144; частота 3600 МГц (-10000000 Гц)");
    // wordsText picks the noun's form from the count, so 1, 3, 12 and 22 each get the form Russian
    // needs.
    EXPECT_EQ(ops::wordsText(1), "1 слово");
    EXPECT_EQ(ops::wordsText(3), "3 слова");
    EXPECT_EQ(ops::wordsText(12), "12 слов");
    EXPECT_EQ(ops::wordsText(22), "22 слова");
}

// registerName prints "R" and two upper-case hex digits. parseRegisterName takes only upper-case
// names of registers in the map, so R0B and "r08" are refused. parseWordText needs exactly six hex
// digits of either case, with no sign or blank. wordText pads to six digits.
TEST(RegisterTexts, NamesAndWords) {
    EXPECT_EQ(ops::registerName(0xA), "R0A");
    EXPECT_EQ(ops::parseRegisterName("R0C"), 0xC);
    EXPECT_FALSE(ops::parseRegisterName("R0B"));
    EXPECT_FALSE(ops::parseRegisterName("r08"));
    EXPECT_EQ(ops::parseWordText("a0ff38"), 0xA0FF38u);
    EXPECT_FALSE(ops::parseWordText("A0FF3"));
    EXPECT_FALSE(ops::parseWordText("A0FF38 "));
    EXPECT_FALSE(ops::parseWordText("+0FF38"));
    EXPECT_EQ(ops::wordText(0x000001), "000001");
}

}  // namespace
