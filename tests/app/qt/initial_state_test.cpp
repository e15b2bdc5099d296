// The window as it opens: size, positions, texts, marks, fonts and focus.
#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFont>
#include <QIcon>
#include <QStyleFactory>
#include <map>

#include "layout_expectations.h"
#include "window_fixture.h"

namespace apptest {
namespace {

// Besides the name and caption, checks that the window's size is fixed. The size 433 x 617 is the
// design's 6495 x 9255 twips at 15 twips per pixel (6495 / 15 = 433, 9255 / 15 = 617).
TEST_F(WindowTest, WindowHasItsNameCaptionAndAFixedClientArea) {
    EXPECT_EQ(window.objectName(), "frmMain");
    EXPECT_EQ(window.windowTitle().toStdString(), "МС ФАПЧ 5712ВЧ6Р");
    EXPECT_EQ(window.size(), QSize(433, 617));  // 6495 x 9255 twips
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    // The icon comes with the first paint.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.windowIcon().availableSizes().contains(QSize(16, 16)); }));

    // A resize asked for from outside, as a border drag would ask, must leave the size at 433 x
    // 617.
    window.resize(700, 900);  // dragging a border
    EXPECT_EQ(window.size(), QSize(433, 617));
    // Minimising and restoring must also bring the window back at its fixed size.
    window.showMinimized();
    window.showNormal();
    EXPECT_EQ(window.size(), QSize(433, 617));
}

// Positions straight from the window's design, in twips; one or two from every group and the
// rows of the map that its rule generates.
TEST_F(WindowTest, ControlsStandAtTheirDesignedPositions) {
    // A control's name with its rectangle in twips, as the design gives it.
    struct Row {
        const char* name;
        app::TwipsRect rect;
    };
    const Row rows[] = {
        {"Label1", {0, 120, 6495, 375}},         {"Label2", {0, 480, 6495, 375}},
        {"BtnF1", {480, 960, 2655, 615}},        {"BtnExit", {480, 3960, 2655, 615}},
        {"Label3", {840, 4800, 1935, 615}},      {"BtnWrProf", {960, 5520, 1695, 735}},
        {"CBoxREG", {960, 6600, 1695, 315}},     {"BtnRdProf", {960, 7200, 1695, 735}},
        {"Image1", {960, 4920, 1620, 3630}},     {"CBoxExtDIRECT", {1680, 8130, 855, 255}},
        {"CBoxActP", {5040, 1200, 615, 315}},    {"BtnSave", {3480, 2760, 2175, 375}},
        {"CBoxExtREF", {3450, 3840, 2205, 255}}, {"LblFout", {3360, 4680, 2415, 735}},
        {"CBoxOUT", {3480, 8160, 2175, 315}},    {"LblDev", {7560, 4950, 1335, 255}},
        {"TxtTime", {8880, 6120, 615, 285}},     {"CBoxTrig", {7560, 8160, 1935, 315}},
        {"ChkAll", {9840, 1200, 255, 255}},      {"CBoxReg00", {9840, 1470, 255, 255}},
        {"LblREG00", {10080, 1485, 615, 255}},   {"TxtR001", {10680, 1440, 375, 285}},
        {"TxtR0A2", {11160, 4440, 375, 285}},    {"CBoxReg0C", {9840, 5070, 255, 255}},
        {"LblREG01", {10080, 5685, 615, 255}},   {"TxtR093", {11640, 8040, 375, 285}},
        {"BtnC1", {3240, 8880, 495, 255}},       {"Text1", {3720, 8880, 2175, 285}},
    };
    // Each control is checked twice: against the twips rectangle the window keeps, and against its
    // widget geometry converted by pixels(). For example, BtnF1's 2655 x 615 twips should give 177
    // x 41 px at 15 twips per pixel.
    for (const Row& r : rows) {
        EXPECT_EQ(window.twips(r.name), r.rect) << r.name;
        const QRect g = window.control(r.name)->geometry();
        EXPECT_EQ(g.topLeft(), QPoint(pixels(r.rect.left), pixels(r.rect.top))) << r.name;
        EXPECT_EQ(g.height(), pixels(r.rect.height)) << r.name;
        EXPECT_EQ(g.width(), pixels(r.rect.width)) << r.name;
    }
    // Every label at the table's size too, whatever font the machine has: the captions fit it in Tahoma
    // and in the fallbacks alike.
    for (const app::ControlRow& row : app::controlTable()) {
        // Only labels are taken from the table here, so their size cannot grow to fit a wider
        // fallback font.
        if (row.kind != app::Kind::Label) continue;
        EXPECT_EQ(window.control(row.name)->size(), QSize(pixels(row.rect.width), pixels(row.rect.height)))
            << row.name;
    }
    // LblREG0A is not in the rows above; its caption is checked as the map's rule names it.
    EXPECT_EQ(window.label("LblREG0A")->text(), "Reg0A");
    // The picture's own size, separate from the label's twips rectangle.
    EXPECT_EQ(window.label("Image1")->pixmap().size(), QSize(108, 242));
}

TEST_F(WindowTest, OpensInTheFixedFrequencyLayout) {
    // expectLayout covers the fixed view's layout; the loop after it adds the controls that belong
    // only to other views and must be hidden.
    expectLayout(window, View::Fixed);
    for (const char* n :
         {"Label3", "BtnWrProf", "CBoxREG", "BtnRdProf", "Image1", "CBoxExtDIRECT", "BtnC1", "Text1"}) {
        EXPECT_FALSE(shown(n)) << n;
    }
    // Parked controls are only out of view: shown and enabled as far as the toolkit is concerned.
    std::vector<Moving> parked(std::begin(kLfmPanel), std::end(kLfmPanel));
    for (const Moving& m : mapColumns()) parked.push_back(m);
    for (const Moving& m : parked) {
        // Parked controls stay visible and enabled to the toolkit. They stand at 7560 twips or
        // more from the left, past the 6495-twip window, so inView() is false for them.
        EXPECT_TRUE(window.control(m.name)->isVisible()) << m.name;
        EXPECT_TRUE(enabled(m.name)) << m.name;
        EXPECT_FALSE(inView(m.name)) << m.name;
        EXPECT_GE(window.twips(m.name).left, 7560) << m.name;
    }
    // Every control of the main panel must lie inside the client area.
    for (const Moving& m : kMainPanel) EXPECT_TRUE(inView(m.name)) << m.name;

    // Lines are not widgets: the window keeps their endpoints, colour and visibility, and line()
    // reads them back.
    const struct {
        const char* name;
        app::LineState line;
    } lines[] = {
        {"Line1", {480, 960, 6000, 960, 0x80000014, true}},
        {"Line2", {3120, 960, 3120, 8760, 0x80000014, true}},
        {"Line3", {6000, 960, 6000, 8760, 0x80000010, true}},
        {"Line4", {6000, 8760, 3120, 8760, 0x80000015, true}},
        {"Line5", {3120, 4800, 3120, 8520, 0x80000008, false}},
    };
    // std::tie compares all six fields at once. The colours are compared as the raw values the
    // window stores, not as RGB.
    for (const auto& l : lines) {
        const app::LineState& got = window.line(l.name);
        EXPECT_EQ(std::tie(got.x1, got.y1, got.x2, got.y2, got.color, got.visible),
                  std::tie(l.line.x1, l.line.y1, l.line.x2, l.line.y2, l.line.color, l.line.visible))
            << l.name;
    }
}

// The opening texts, list items and marks, and the chip's default map bytes.
TEST_F(WindowTest, StartsWithTheDefaultTextsItemsAndMarks) {
    const std::pair<const char*, const char*> texts[] = {
        {"TxtFref", "50"},  {"TxtFpd", "25"},  {"TxtFout", "3600"}, {"TxtDev", "10"},
        {"TxtStep", "500"}, {"TxtTime", "50"}, {"Text1", "1000"},
    };
    for (const auto& [name, t] : texts) EXPECT_EQ(text(name), t) << name;

    const struct {
        const char* name;
        const char* text;
        int count;
        const char* first;
        const char* last;
    } lists[] = {
        {"CBoxActP", "00", 32, "00", "31"},
        {"CBoxRecP", "00", 32, "00", "31"},
        {"CBoxREG", "Профиль 00", 32, "Профиль 00", "Профиль 31"},
        {"CBoxDSM", "Дробный - SDM3", 6, "Целочисленный", "Дробный - SDM5"},
        {"CBoxIcp", "5 мА", 5, "0,625 мА", "5 мА"},
        {"CBoxPDP", "-", 2, "+", "-"},
        {"CBoxOUT", "Сигнал захвата (Lock)", 7, "Serial Data Out", "'Третье состояние'"},
        {"CBoxDir", "Вверх по частоте", 2, "Вверх по частоте", "Вниз по частоте"},
        {"CBoxRepeat", "Повторять", 2, "Повторять", "Однократный"},
        {"CBoxTrig", "Запуск от МК", 2, "Внешний запуск", "Запуск от МК"},
    };
    // Each list is checked for its current text, item count, first and last items, and that it is
    // editable. The ASSERT on the count stops the case before itemText(l.count - 1) reads past a
    // shorter list.
    for (const auto& l : lists) {
        QComboBox* box = window.list(l.name);
        EXPECT_EQ(listText(l.name), l.text) << l.name;
        ASSERT_EQ(box->count(), l.count) << l.name;
        EXPECT_EQ(box->itemText(0).toStdString(), l.first) << l.name;
        EXPECT_EQ(box->itemText(l.count - 1).toStdString(), l.last) << l.name;
        EXPECT_TRUE(box->isEditable()) << l.name;
    }
    // Profile numbers are two digits with a leading zero, so item 9 reads "09".
    EXPECT_EQ(window.list("CBoxActP")->itemText(9).toStdString(), "09");

    // The chip's default words, three bytes per row.
    const std::pair<const char*, std::array<const char*, 3>> map[] = {
        {"00", {"00", "00", "01"}}, {"02", {"20", "00", "3C"}}, {"04", {"40", "00", "00"}},
        {"06", {"60", "FF", "FF"}}, {"08", {"84", "46", "80"}}, {"0A", {"A0", "FF", "38"}},
        {"0C", {"C0", "00", "15"}}, {"01", {"10", "00", "00"}}, {"03", {"30", "00", "00"}},
        {"05", {"50", "00", "00"}}, {"07", {"70", "00", "00"}}, {"09", {"90", "00", "00"}},
    };
    // Each map row has three byte boxes named TxtR<nn><b> with b from 1 to 3. For example, row
    // "02" byte 3 is TxtR023 and holds "3C". The row's mark CBoxReg<nn> is ticked.
    for (const auto& [nn, bytes] : map) {
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(text("TxtR" + std::string(nn) + std::to_string(b + 1)), bytes[b]) << nn;
        EXPECT_TRUE(window.checkBox("CBoxReg" + std::string(nn))->isChecked()) << nn;
    }
    EXPECT_TRUE(window.checkBox("ChkAll")->isChecked());
    EXPECT_TRUE(window.checkBox("CBoxExtREF")->isChecked());
    EXPECT_FALSE(window.checkBox("CBoxExtDIRECT")->isChecked());
    EXPECT_EQ(window.label("Label3")->text().toStdString(),
              " Профиль выбирается  из списка или задаётся в регистре №9");
    EXPECT_EQ(window.button("BtnPWR")->text().toStdString(), "Отключить питание микросхемы ФАПЧ");
    // The power button's back colour is compared as the raw stored value, as with the line
    // colours.
    EXPECT_EQ(window.backColor("BtnPWR"), 0x8000000Fu);
}

// Focus starts on BtnF1, and one round of the Tab chain visits every named control in the designed
// order.
TEST_F(WindowTest, FocusStartsOnBtnF1AndRunsInTheDesignedOrder) {
    EXPECT_EQ(window.focusWidget(), window.control("BtnF1"));

    std::vector<std::string> expected = {"BtnF1",      "BtnLFM",   "BtnDIRECT", "BtnREG",       "CBoxActP",
                                         "CBoxRecP",   "BtnSave",  "TxtFref",   "CBoxExtREF",   "TxtFpd",
                                         "TxtFout",    "CBoxDSM",  "CBoxOUT",   "CBoxIcp",      "BtnPWR",
                                         "BtnExit",    "TxtDev",   "TxtStep",   "TxtTime",      "CBoxDir",
                                         "CBoxRepeat", "CBoxTrig", "CBoxPDP",   "CBoxExtDIRECT"};
    // After the fixed controls come the map's byte boxes, three per address in kMapAddresses
    // order. The profile buttons follow, then the row marks in the same address order.
    for (const char* nn : kMapAddresses) {
        for (int b = 1; b <= 3; ++b) expected.push_back("TxtR" + std::string(nn) + std::to_string(b));
    }
    expected.insert(expected.end(), {"BtnWrProf", "BtnRdProf", "CBoxREG"});
    for (const char* nn : kMapAddresses) expected.push_back("CBoxReg" + std::string(nn));
    expected.insert(expected.end(), {"ChkAll", "BtnAct", "Text1", "BtnC1"});

    // Controls out of view are made when first asked for; made here last one first, each must still
    // take its designed place in the chain.
    for (auto name = expected.rbegin(); name != expected.rend(); ++name) window.control(*name);
    // Walk the focus chain once round; a list's own edit field counts as the list.
    std::vector<std::string> chain;
    // The walk starts and ends at BtnF1, so it covers exactly one round of the chain.
    QWidget* w = window.control("BtnF1");
    do {
        // Widgets that Tab skips are left out.
        if (w->focusPolicy() & Qt::TabFocus) {
            // An unnamed widget, such as a list's inner line edit, is reported under its nearest
            // named ancestor.
            QWidget* named = w;
            while (named && named->objectName().isEmpty()) named = named->parentWidget();
            const std::string name = named ? named->objectName().toStdString() : "";
            // Consecutive repeats are collapsed, so a list and its edit field count as one entry.
            if (chain.empty() || chain.back() != name) chain.push_back(name);
        }
        w = w->nextInFocusChain();
    } while (w != window.control("BtnF1"));
    EXPECT_EQ(chain, expected);
}

// The handlers read a list's text exactly as typed: nothing completes it, corrects its case or
// adds it to the items.
TEST_F(WindowTest, ListsTakeAnyTypedTextButNeverGrow) {
    const struct {
        const char* list;
        const char* typed;
        int count;
    } cases[] = {
        {"CBoxActP", "1", 32},              // not completed to "10"
        {"CBoxOUT", "serial data out", 7},  // not turned into the item "Serial Data Out"
        {"CBoxPDP", "PDP", 2},              // not added
    };
    // Typed text must come back unchanged, with the item count unchanged.
    for (const auto& c : cases) {
        QLineEdit* edit = window.list(c.list)->lineEdit();
        // Selecting everything first makes the typed text replace the current text rather than add
        // to it.
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        // Return is where an insert policy would add the text as an item; the unchanged count
        // shows that none does.
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(listText(c.list), c.typed) << c.list;
        EXPECT_EQ(window.list(c.list)->count(), c.count) << c.list;
    }
}

// Each window list is compared with a plain editable ListBox. The plain box shares the list's
// parent, style, items, current index and geometry, so any difference comes from the window's own
// setup.
TEST_F(WindowTest, ListsAreAsTheStylesEditableListsWithoutACompleter) {
    // Each list against one made the plain way, with setEditable: the same line edit, the same
    // drop-down (its item delegate, scroll bar, margins and pixels), and no completer. The window's
    // lists have not made their drop-downs before they are first opened.
    for (const char* name : {"CBoxOUT", "CBoxActP", "CBoxPDP"}) {
        SCOPED_TRACE(name);
        QComboBox* list = window.list(name);
        // This check runs before anything below asks for the view, so it sees whether the
        // drop-down has been made yet.
        EXPECT_EQ(list->findChild<QAbstractItemView*>(), nullptr);
        app::ListBox plain(list->parentWidget());
        plain.setStyle(list->style());
        plain.setEditable(true);
        plain.setInsertPolicy(QComboBox::NoInsert);
        plain.setCompleter(nullptr);
        for (int i = 0; i < list->count(); ++i) plain.addItem(list->itemText(i));
        plain.setCurrentIndex(list->currentIndex());
        plain.setGeometry(list->geometry());
        plain.show();

        ASSERT_TRUE(list->isEditable());
        EXPECT_EQ(list->completer(), nullptr);
        EXPECT_EQ(list->insertPolicy(), QComboBox::NoInsert);
        EXPECT_EQ(list->focusPolicy(), plain.focusPolicy());
        EXPECT_EQ(list->testAttribute(Qt::WA_InputMethodEnabled),
                  plain.testAttribute(Qt::WA_InputMethodEnabled));
        EXPECT_EQ(list->lineEdit()->hasFrame(), plain.lineEdit()->hasFrame());
        EXPECT_EQ(list->lineEdit()->palette(), plain.lineEdit()->palette());
        EXPECT_EQ(list->lineEdit()->geometry(), plain.lineEdit()->geometry());
        EXPECT_STREQ(list->itemDelegate()->metaObject()->className(),
                     plain.itemDelegate()->metaObject()->className());
        EXPECT_EQ(list->view()->verticalScrollBarPolicy(), plain.view()->verticalScrollBarPolicy());
        // The closed lists must match pixel for pixel.
        EXPECT_EQ(list->grab().toImage(), plain.grab().toImage());

        // One drop-down open at a time, as a user has it.
        const auto dropDown = [](QComboBox* box) {
            box->showPopup();
            const auto shown = std::make_pair(box->view()->window()->size(), box->view()->grab().toImage());
            box->hidePopup();
            return shown;
        };
        // The pairs compare both the popup's size and its pixels.
        EXPECT_EQ(dropDown(list), dropDown(&plain));
    }
}

// A program that shows the window under an application style of its own: the lists take their narrow
// drop-down button themselves, the same field as under the program's style.
TEST_F(WindowTest, ListsKeepTheirFieldUnderAnotherApplicationStyle) {
    // The field geometries are recorded first under the program's own style, as the reference.
    std::map<std::string, QRect> fields;
    for (const char* name : {"CBoxOUT", "CBoxActP", "CBoxPDP"})
        fields[name] = window.list(name)->lineEdit()->geometry();
    // The application style is switched before the second window is built, so that window is made
    // under Fusion.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    {
        // The second window is scoped so that it is destroyed before the style is restored.
        FrmMain hosted{link, messages};
        hosted.show();
        for (const auto& [name, field] : fields) {
            EXPECT_EQ(hosted.list(name)->lineEdit()->geometry(), field) << name;
        }
    }
    // The program style is put back so that later tests in the same process are not affected.
    QApplication::setStyle(app::programStyle());
}

// The map's byte boxes stop at two characters, so typing "ABC" leaves "AB".
TEST_F(WindowTest, MapByteBoxesHoldTwoCharactersOtherBoxesAnyNumber) {
    QLineEdit* byte = window.textBox("TxtR0A1");
    byte->clear();
    QTest::keyClicks(byte, "ABC");
    EXPECT_EQ(text("TxtR0A1"), "AB");

    QLineEdit* fout = window.textBox("TxtFout");
    fout->clear();
    // A 60-character entry is kept whole: the frequency box has no such limit.
    const std::string longText(60, '7');
    QTest::keyClicks(fout, QString::fromStdString(longText));
    EXPECT_EQ(text("TxtFout"), longText);
}

// Pixel sizes and weights come from the design: 16 px for the titles, 13 and 11 px for buttons and
// captions. Alignment and word wrap are then checked on sample labels.
TEST_F(WindowTest, CaptionsUseTheirFontsAndAlignment) {
    const struct {
        const char* name;
        int pixelSize;
        bool bold;
    } fonts[] = {
        {"Label1", 16, true},    {"Label2", 16, true},    {"BtnAct", 13, true},    {"BtnSave", 13, true},
        {"BtnWrProf", 13, true}, {"BtnRdProf", 13, true}, {"BtnExit", 13, true},   {"LblFout", 13, true},
        {"BtnF1", 11, true},     {"BtnLFM", 11, true},    {"BtnDIRECT", 11, true}, {"BtnREG", 11, true},
        {"BtnPWR", 11, true},    {"LblActP", 11, false},  {"TxtFout", 11, false},  {"CBoxDSM", 11, false},
    };
    for (const auto& f : fonts) {
        const QFont font = window.control(f.name)->font();
        EXPECT_EQ(font.pixelSize(), f.pixelSize) << f.name;
        EXPECT_EQ(font.bold(), f.bold) << f.name;
    }
    // The titles and the output-frequency caption are centred.
    for (const char* n : {"Label1", "Label2", "Label3", "LblFout", "LblDir"}) {
        EXPECT_TRUE(window.label(n)->alignment() & Qt::AlignHCenter) << n;
    }
    // Field captions and map row labels are left-aligned.
    for (const char* n : {"LblActP", "LblFref", "LblDSM", "LblDev", "LblREG00"}) {
        EXPECT_TRUE(window.label(n)->alignment() & Qt::AlignLeft) << n;
    }
    // Only these two captions wrap over several lines.
    EXPECT_TRUE(window.label("LblFout")->wordWrap());
    EXPECT_TRUE(window.label("Label3")->wordWrap());
}

}  // namespace
}  // namespace apptest
