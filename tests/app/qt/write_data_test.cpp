// "Записать данные", "Включить профиль" and the power switch, clicked in the real window
// against the simulated board.
#include <QLocale>

#include "chip/plan_messages.h"
#include "window_fixture.h"

namespace apptest {
namespace {

using Word = std::uint32_t;

class WriteDataTest : public WindowTest {
  protected:
    void SetUp() override {
        // The messages of the mode buttons are not what these tests look at.
        messages.onShow = nullptr;
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    /// Bytes 1..3 of every packet that reached the board, as words.
    std::vector<Word> words() const {
        std::vector<Word> out;
        for (const auto& p : board.packets()) out.push_back((Word{p[1]} << 16) | (Word{p[2]} << 8) | p[3]);
        return out;
    }
    void type(std::string_view box, const char* text) {
        window.textBox(box)->setText(QString::fromUtf8(text));
    }
    void choose(std::string_view list, const char* text) { window.setListText(list, text); }
    void enterMode(std::string_view modeButton) {
        click(modeButton);
        messages.messages.clear();
        board.clearCalls();
    }
};

const std::vector<Word> kFixedWords{0x700000, 0x000002, 0x200090, 0x400000, 0x60FFFF, 0x840648,
                                    0xA00007, 0xC00015, 0x100000, 0x300000, 0x500000};

TEST_F(WriteDataTest, FixedModeSendsElevenWordsInOneConnection) {
    click("BtnSave");
    EXPECT_EQ(words(), kFixedWords);
    for (const auto& p : board.packets()) EXPECT_EQ(p[0], 0x0F);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(callsOf(UsbOp::Open).size(), 1u);
    EXPECT_EQ(callsOf(UsbOp::Close).size(), 1u);
    // Every packet is preceded by its own presence check.
    EXPECT_EQ(callsOf(UsbOp::GetNumDevices).size(), 12u);
    EXPECT_EQ(text("TxtFpd"), "25");
}

TEST_F(WriteDataTest, LfmModeAddsTheSweepWords) {
    enterMode("BtnLFM");
    click("BtnSave");
    std::vector<Word> expected(kFixedWords.begin(), kFixedWords.begin() + 8);
    expected.insert(expected.end(), {0x1051EB, 0x30143E, 0x500004});
    EXPECT_EQ(words(), expected);
}

TEST_F(WriteDataTest, ProfileAndTriggerGoIntoTheFirstWord) {
    choose("CBoxRecP", "07");
    choose("CBoxTrig", "Внешний запуск");
    click("BtnSave");
    ASSERT_FALSE(words().empty());
    EXPECT_EQ(words().front(), 0x71C001u);
    EXPECT_EQ(board.word(7, 0x2), 0x200090u);  // the words went into profile 7
}

TEST_F(WriteDataTest, DirectModeSendsOnlyThePinPacket) {
    enterMode("BtnDIRECT");
    click("BtnSave");
    const auto packets = board.packets();
    ASSERT_EQ(packets.size(), 1u);
    const std::array<std::uint8_t, 6> head{packets[0][0], packets[0][1], packets[0][2],
                                           packets[0][3], packets[0][4], packets[0][5]};
    EXPECT_EQ(head, (std::array<std::uint8_t, 6>{0x0F, 0x04, 0x16, 0x00, 0x09, 0x12}));
    ASSERT_TRUE(board.directPins().has_value());
    // The pin packet's bytes 4 and 5 stay in the buffer and go out again with the next packet.
    click("BtnPWR");
    const auto power = board.packets().back();
    EXPECT_EQ(power[1], 0x01);
    EXPECT_EQ(power[4], 0x09);
    EXPECT_EQ(power[5], 0x12);
}

TEST_F(WriteDataTest, TextsWrittenBackFollowTheLocale) {
    struct Case {
        const char* mode;
        std::vector<std::pair<const char*, const char*>> typed;
        std::vector<std::pair<const char*, const char*>> shownRu, shownEn;
    };
    const Case cases[] = {
        // The cleaned text keeps the user's separator; computed numbers take the locale's.
        {"BtnF1",
         {{"TxtFref", "10"}, {"TxtFpd", "3"}, {"TxtFout", "3 600,5 МГц"}},
         {{"TxtFref", "10"}, {"TxtFpd", "3,33333333333333"}, {"TxtFout", "3600,5"}},
         {{"TxtFref", "10"}, {"TxtFpd", "3.33333333333333"}, {"TxtFout", "3600,5"}}},
        {"BtnDIRECT",
         {{"TxtFpd", "10"}},
         {{"TxtFpd", "12,5"}, {"TxtFout", "3600"}},
         {{"TxtFpd", "12.5"}, {"TxtFout", "3600"}}},
        {"BtnLFM",
         {{"TxtStep", "30000"}, {"TxtDev", ""}},
         {{"TxtStep", "25000"}, {"TxtDev", "10"}, {"TxtTime", "4,08"}},
         {{"TxtStep", "25000"}, {"TxtDev", "10"}, {"TxtTime", "4.08"}}},
    };
    for (bool russian : {true, false}) {
        QLocale::setDefault(russian ? QLocale(QLocale::Russian, QLocale::Russia)
                                    : QLocale(QLocale::English, QLocale::UnitedStates));
        for (const Case& c : cases) {
            enterMode(c.mode);
            for (auto [box, value] : c.typed) type(box, value);
            click("BtnSave");
            EXPECT_TRUE(messages.messages.empty()) << c.mode;
            for (auto [box, value] : russian ? c.shownRu : c.shownEn) {
                EXPECT_EQ(text(box), value) << c.mode << " " << box << (russian ? " ru" : " en");
            }
            // A second press reads the texts it wrote back, in either form, and sends the same.
            const auto first = words();
            board.clearCalls();
            click("BtnSave");
            EXPECT_EQ(words(), first) << c.mode;
            type("TxtFref", "50"), type("TxtFpd", "25"), type("TxtFout", "3600");
            type("TxtDev", "10"), type("TxtStep", "500"), type("TxtTime", "50");
        }
    }
}

TEST_F(WriteDataTest, AbsentBoardSendsNothingButStillCorrectsTheBoxes) {
    board.setPresent(false);
    type("TxtFref", "abc");
    type("TxtFpd", "");
    type("TxtFout", "-3600");
    click("BtnSave");
    EXPECT_EQ(messages.messages, std::vector<RecordedMessage>{kNotFound});
    EXPECT_TRUE(board.packets().empty());
    EXPECT_EQ(text("TxtFref"), "50");
    EXPECT_EQ(text("TxtFpd"), "50");
    EXPECT_EQ(text("TxtFout"), "3600");
    ASSERT_EQ(callsOf(UsbOp::Close).size(), 1u);
    EXPECT_EQ(callsOf(UsbOp::Close)[0].handle, 1u);
    EXPECT_TRUE(programEnd.exitCodes.empty());
}

TEST_F(WriteDataTest, InputsWithNoDefinedWordAreRefusedAndNothingIsSent) {
    struct Case {
        const char* mode;
        const char* box;  // a text box or a list
        const char* typed;
        std::string_view label;  // the message names the box as the user sees it
    };
    const Case cases[] = {
        {"BtnF1", "TxtFpd", "0,0", chip::messages::kLabelFpd},
        {"BtnF1", "TxtFpd", "101", chip::messages::kLabelFpd},  // R would round to 0
        {"BtnF1", "TxtFref", "0.0", chip::messages::kLabelFref},
        {"BtnF1", "TxtFout", "900000", chip::messages::kLabelFout},  // N beyond 16 bits
        {"BtnLFM", "TxtStep", "0,0", chip::messages::kLabelStep},
        {"BtnLFM", "TxtDev", "0.00", chip::messages::kLabelDev},
        {"BtnLFM", "TxtFout", "900000", chip::messages::kLabelFoutLfm},
        {"BtnDIRECT", "TxtFout", "30000", chip::messages::kLabelFout},  // NDirect above 511
        {"BtnF1", "CBoxRecP", "32", chip::messages::kLabelRecProfile},
        {"BtnLFM", "CBoxRecP", "abc", chip::messages::kLabelRecProfile},
        {"BtnF1", "CBoxRecP", "1.5", chip::messages::kLabelRecProfile},
    };
    for (const Case& c : cases) {
        enterMode(c.mode);
        if (std::string_view(c.box).starts_with("CBox")) {
            choose(c.box, c.typed);
        } else {
            type(c.box, c.typed);
        }
        click("BtnSave");
        ASSERT_EQ(messages.messages.size(), 1u) << c.box << " " << c.typed;
        EXPECT_NE(messages.messages[0].text.find(std::string(c.label)), std::string::npos)
            << messages.messages[0].text;
        EXPECT_EQ(messages.messages[0].title, "");
        // Not even a presence check: a refused press never touches the board.
        EXPECT_TRUE(board.calls().empty()) << c.box << " " << c.typed;
        type("TxtFref", "50"), type("TxtFpd", "25"), type("TxtFout", "3600");
        type("TxtDev", "10"), type("TxtStep", "500");
        choose("CBoxRecP", "00");
    }
    // DIRECT mode never reads the profile list.
    enterMode("BtnDIRECT");
    choose("CBoxRecP", "xyz");
    click("BtnSave");
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(board.packets().size(), 1u);
}

TEST_F(WriteDataTest, AFailedWriteEndsThePressAtOnce) {
    board.failWrite(3, 0, 15);
    click("BtnSave");
    EXPECT_EQ(board.packets().size(), 3u);
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text,
              "Ошибка записи в USB. Записано  15 из  16 байтов. Приложение закрывается. "
              "Отключите и включите заново питание устройства.");
    EXPECT_EQ(programEnd.exitCodes, std::vector<int>{boardlink::kFatalUsbExitCode});
    EXPECT_EQ(board.calls().back().op, UsbOp::Write);
}

TEST_F(WriteDataTest, ActivateProfileSendsTheActiveProfileWord) {
    const std::pair<const char*, Word> cases[] = {
        {"00", 0x900000}, {"01", 0x904000}, {"05", 0x914000}, {"31", 0x97C000}};
    for (auto [profile, word] : cases) {
        board.clearCalls();
        choose("CBoxActP", profile);
        click("BtnAct");
        EXPECT_EQ(words(), std::vector<Word>{word}) << profile;
    }
    EXPECT_EQ(board.activeProfile(), 31);
    EXPECT_TRUE(messages.messages.empty());

    for (const char* bad : {"32", "-1", "x", ""}) {
        board.clearCalls();
        choose("CBoxActP", bad);
        click("BtnAct");
        EXPECT_TRUE(board.calls().empty()) << bad;
    }
    EXPECT_EQ(messages.messages.size(), 4u);
    EXPECT_EQ(messages.messages[0].text, chip::messages::badActProfile());

    messages.messages.clear();
    board.clearCalls();
    board.setPresent(false);
    choose("CBoxActP", "05");
    click("BtnAct");
    EXPECT_EQ(messages.messages, std::vector<RecordedMessage>{kNotFound});
    EXPECT_TRUE(board.packets().empty());
    EXPECT_EQ(listText("CBoxActP"), "05");
}

TEST_F(WriteDataTest, PowerButtonTogglesCaptionColourAndPacket) {
    const QString off = QString::fromUtf8("Отключить питание микросхемы ФАПЧ");
    const QString on = QString::fromUtf8("Включить питание микросхемы ФАПЧ");
    auto* pwr = window.button("BtnPWR");

    click("BtnPWR");  // before any other packet: bytes 2 to 15 are still zero
    EXPECT_EQ(pwr->text(), on);
    EXPECT_EQ(window.backColor("BtnPWR"), app::kPowerOffColor);
    ASSERT_EQ(board.packets().size(), 1u);
    EXPECT_EQ(board.packets()[0], (std::array<std::uint8_t, 16>{0x0F, 0x01}));
    EXPECT_FALSE(board.powered());

    click("BtnPWR");
    EXPECT_EQ(pwr->text(), off);
    EXPECT_EQ(window.backColor("BtnPWR"), app::kButtonFace);
    EXPECT_EQ(board.packets().back()[1], 0x02);
    EXPECT_TRUE(board.powered());

    // After a read-back the reply's bytes 2 to 15 go out with the power packet.
    click("BtnREG");
    choose("CBoxREG", "Профиль 00");
    click("BtnRdProf");
    const auto reply = link.PacketBuffer;
    click("BtnF1");
    board.clearCalls();
    click("BtnPWR");
    const auto sent = board.packets().at(0);
    EXPECT_EQ(sent[1], 0x01);
    EXPECT_TRUE(std::equal(sent.begin() + 2, sent.end(), reply.begin() + 2));
    EXPECT_EQ(sent[2], 0x00);  // R0C's word C00015 was the last reply
    EXPECT_EQ(sent[3], 0x15);

    // With no board nothing is sent, and the caption and colour stay: the chip's power has not changed.
    ASSERT_EQ(pwr->text(), on);
    board.clearCalls();
    messages.messages.clear();
    board.setPresent(false);
    click("BtnPWR");
    EXPECT_EQ(pwr->text(), on);
    EXPECT_EQ(window.backColor("BtnPWR"), app::kPowerOffColor);
    EXPECT_EQ(messages.messages, std::vector<RecordedMessage>{kNotFound});
    EXPECT_TRUE(board.packets().empty());
}

TEST_F(WriteDataTest, ProfileButtonsWriteTheMapAndReadItBack) {
    click("BtnREG");
    choose("CBoxREG", "Профиль 05");
    click("BtnWrProf");
    const std::vector<Word> expected{0x714000, 0x700000, 0x000001, 0x20003C, 0x400000, 0x60FFFF, 0x844680,
                                     0xA0FF38, 0xC00015, 0x100000, 0x300000, 0x500000, 0x900000};
    EXPECT_EQ(words(), expected);

    // Edit row 08 and send it, with the list deciding the profile this time.
    window.checkBox("CBoxReg07")->setChecked(false);
    window.checkBox("CBoxReg09")->setChecked(false);
    type("TxtR081", "87"), type("TxtR082", "0e"), type("TxtR083", "5");
    click("BtnWrProf");  // a short box would shift the row into another register: refused
    EXPECT_EQ(board.word(5, 0x8), 0x844680u);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text.rfind("Строка Reg08: ", 0), 0u) << messages.messages[0].text;
    messages.messages.clear();
    type("TxtR083", "50");
    click("BtnWrProf");
    EXPECT_EQ(board.word(5, 0x8), 0x870E50u);

    // Read it back over a map scribbled on in the meantime.
    type("TxtR081", "z"), type("TxtR001", "");
    window.checkBox("CBoxReg08")->setChecked(false);  // ticks do not stop a row from being read
    click("BtnRdProf");
    EXPECT_EQ(text("TxtR081"), "87");
    EXPECT_EQ(text("TxtR082"), "0E");
    EXPECT_EQ(text("TxtR083"), "50");
    EXPECT_EQ(text("TxtR001"), "00");
    EXPECT_EQ(text("TxtR003"), "01");
    EXPECT_EQ(text("TxtR071"), "71");  // the selection word of profile 05
    EXPECT_EQ(text("TxtR072"), "40");
    EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
}  // namespace apptest
