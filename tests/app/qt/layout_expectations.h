#pragma once
// What each of the four layouts must look like, written out from the window's design rather than
// read from the program's own tables, so that a wrong row in those tables shows up here.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "app/qt/frm_main.h"

namespace apptest {

enum class View { Fixed, Lfm, Direct, Map };

inline std::ostream& operator<<(std::ostream& os, View v) {
    static const char* const kNames[] = {"fixed", "LFM", "DIRECT", "map"};
    return os << kNames[static_cast<int>(v)];
}

/// A control that moves: its Left at home (where it stands at start) and where it goes.
struct Moving {
    std::string name;
    int home;
    int moved;
};

/// The main panel, in view at start, parked while the map is shown.
inline const Moving kMainPanel[] = {
    {"LblActP", 3480, 9900},   {"CBoxActP", 5040, 11500}, {"LblRecP", 3480, 9900},
    {"CBoxRecP", 5040, 11500}, {"BtnSave", 3480, 9900},   {"BtnAct", 3480, 9900},
    {"LblFref", 3480, 9900},   {"TxtFref", 4920, 11500},  {"CBoxExtREF", 3450, 9900},
    {"LblFpd", 3480, 9900},    {"TxtFpd", 4920, 11500},   {"LblFout", 3360, 9900},
    {"TxtFout", 3480, 11500},  {"LblDSM", 3720, 9900},    {"CBoxDSM", 3480, 9900},
    {"LblIcp", 3480, 9900},    {"CBoxIcp", 4560, 11500},  {"LblPDP", 3480, 9900},
    {"CBoxPDP", 5040, 11500},  {"LblOUT", 3720, 9900},    {"CBoxOUT", 3480, 9900},
};

/// The LFM inputs, parked at start, in the lower left area in LFM mode.
inline const Moving kLfmPanel[] = {
    {"LblDev", 7560, 840},     {"LblStep", 7560, 840},  {"LblTime", 7560, 840},  {"LblDir", 7560, 840},
    {"TxtDev", 8880, 2160},    {"TxtStep", 8880, 2160}, {"TxtTime", 8880, 2160}, {"CBoxDir", 7560, 840},
    {"CBoxRepeat", 7560, 840}, {"CBoxTrig", 7560, 840},
};

inline const char* const kMapAddresses[] = {"00", "02", "04", "06", "08", "0A",
                                            "0C", "01", "03", "05", "07", "09"};

/// The map's columns, parked at start: ChkAll, then per row its box, label and three byte boxes.
inline std::vector<Moving> mapColumns() {
    std::vector<Moving> out{{"ChkAll", 9840, 3480}};
    for (const std::string nn : kMapAddresses) {
        out.push_back({"CBoxReg" + nn, 9840, 3480});
        out.push_back({"LblREG" + nn, 10080, 3720});
        for (int b = 0; b < 3; ++b)
            out.push_back({"TxtR" + nn + std::to_string(b + 1), 10680 + 480 * b, 4320 + 480 * b});
    }
    return out;
}

inline int pixels(int twips) {
    return static_cast<int>(std::lround(twips / 15.0));
}

/// Left in twips as the window records it, and the widget really there on screen.
inline void expectLeft(const app::FrmMain& w, const std::string& name, int left) {
    EXPECT_EQ(w.twips(name).left, left) << name;
    EXPECT_EQ(w.control(name)->x(), pixels(left)) << name;
}

inline void expectLayout(const app::FrmMain& w, View v) {
    SCOPED_TRACE(::testing::Message() << "layout: " << v);
    const char* green = v == View::Fixed    ? "BtnF1"
                        : v == View::Lfm    ? "BtnLFM"
                        : v == View::Direct ? "BtnDIRECT"
                                            : "BtnREG";
    for (const char* b : {"BtnF1", "BtnLFM", "BtnDIRECT", "BtnREG"}) {
        EXPECT_EQ(w.backColor(b), std::string(b) == green ? 0x0080FF80u : 0x8000000Fu) << b;
    }
    EXPECT_EQ(w.backColor("BtnExit"), 0x8000000Fu);
    EXPECT_EQ(w.currentMode(), v == View::Direct ? chip::Mode::Direct
                               : v == View::Lfm  ? chip::Mode::Lfm
                                                 : chip::Mode::Fixed);

    const int frameLeft = v == View::Fixed ? 3120 : 480;
    EXPECT_EQ(w.line("Line2").x1, frameLeft);
    EXPECT_EQ(w.line("Line2").x2, frameLeft);
    EXPECT_EQ(w.line("Line4").x2, frameLeft);
    EXPECT_EQ(w.line("Line5").visible, v != View::Fixed);

    auto shown = [&w](const char* name) { return !w.control(name)->isHidden(); };
    EXPECT_EQ(shown("Label3"), v == View::Map);
    EXPECT_EQ(shown("Image1"), v == View::Direct);
    EXPECT_EQ(shown("CBoxExtDIRECT"), v == View::Direct);
    for (const char* n : {"BtnWrProf", "BtnRdProf", "CBoxREG"}) EXPECT_EQ(shown(n), v == View::Map) << n;
    EXPECT_EQ(w.control("BtnPWR")->isEnabled(), v != View::Map);

    for (const Moving& m : kLfmPanel) expectLeft(w, m.name, v == View::Lfm ? m.moved : m.home);
    for (const Moving& m : kMainPanel) expectLeft(w, m.name, v == View::Map ? m.moved : m.home);
    for (const Moving& m : mapColumns()) expectLeft(w, m.name, v == View::Map ? m.moved : m.home);

    if (v == View::Map) return;  // the map view leaves the main panel's own state as it was
    EXPECT_EQ(w.twips("LblFout").top, v == View::Lfm ? 4920 : 4680);
    EXPECT_EQ(w.control("LblFout")->y(), pixels(v == View::Lfm ? 4920 : 4680));
    EXPECT_EQ(w.label("LblFout")->text().toStdString(), v == View::Lfm
                                                            ? "Начальная частота ЛЧМ-сигнала, МГц"
                                                            : "Значение частоты выходного сигнала, МГц");
    for (const char* n : {"CBoxActP", "CBoxRecP", "BtnAct"}) {
        EXPECT_EQ(w.control(n)->isEnabled(), v != View::Direct) << n;
    }
    for (const char* n : {"BtnSave", "TxtFpd"}) EXPECT_TRUE(w.control(n)->isEnabled()) << n;
    auto listText = [&w](const char* name) { return w.list(name)->currentText().toStdString(); };
    EXPECT_EQ(listText("CBoxPDP"), v == View::Direct ? "PDP" : "-");
    EXPECT_EQ(listText("CBoxOUT"), v == View::Direct ? "Бит 6 делителя частоты" : "Сигнал захвата (Lock)");
    if (v == View::Direct) {
        EXPECT_EQ(listText("CBoxDSM"), "Целочисленный");
        EXPECT_EQ(listText("CBoxIcp"), "5 мА");
    }
    for (const char* n : {"CBoxDSM", "CBoxPDP", "CBoxIcp", "CBoxOUT"}) {
        EXPECT_EQ(w.control(n)->isEnabled(), v != View::Direct) << n;
    }
}

}  // namespace apptest
