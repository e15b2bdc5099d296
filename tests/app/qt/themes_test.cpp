// The Qt window's captions read on every desktop theme: on the default and on a dark palette (as
// GNOME's Adwaita dark hands Qt through its GTK theme) the window keeps its own look, the texture and
// fixed colours, pixel for pixel; under a High Contrast palette it drops the texture and shows the
// desktop's colours throughout. Every caption in sight is measured in a screenshot of each layout.
#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QStyle>
#include <memory>

#include "app/qt/caption_button.h"
#include "panel/caption_contrast.h"
#include "panel/window_colours.h"
#include "window_fixture.h"

namespace apptest {
namespace {

QPalette darkPalette() {
    QPalette p(QColor(0x35, 0x35, 0x35));
    const QColor text(0xee, 0xee, 0xec);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(role, text);
    p.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    p.setColor(QPalette::HighlightedText, Qt::white);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, QColor(0x91, 0x91, 0x90));
    }
    return p;
}

QPalette highContrastBlack() {
    QPalette p(Qt::black);
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase}) {
        p.setColor(role, Qt::black);
    }
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Light}) {
        p.setColor(role, Qt::white);
    }
    p.setColor(QPalette::Highlight, QColor(26, 235, 255));
    p.setColor(QPalette::HighlightedText, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, QColor(63, 242, 63));
    }
    return p;
}

struct Theme {
    const char* name;
    QPalette (*palette)();
    bool highContrast;
};

/// The desktop's palette for as long as it lives; then the one before again.
class DesktopPalette {
  public:
    explicit DesktopPalette(const QPalette& palette) : before_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~DesktopPalette() { QApplication::setPalette(before_); }
    DesktopPalette(const DesktopPalette&) = delete;
    DesktopPalette& operator=(const DesktopPalette&) = delete;

  private:
    QPalette before_;
};

class ThemedWindow : public ::testing::TestWithParam<Theme> {
  protected:
    /// The window on a fresh board, made under the desktop palette in force.
    struct Made {
        boardlink::SimulatedBoard board;
        WatchingMessageSink messages;
        boardlink::RecordingProgramEnd programEnd;
        boardlink::BoardLink link{board, messages, programEnd};
        FrmMain window{link, messages};
        Made() { window.show(); }
    };

    /// The window as the screen shows it, without the keyboard's mark.
    static QImage shot(FrmMain& window) {
        window.focusMark()->hide();
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    static void expectEveryCaptionReads(FrmMain& window, const char* layout) {
        SCOPED_TRACE(layout);
        QTest::mouseClick(window.control(layout), Qt::LeftButton);
        const QImage image = shot(window);
        auto pixel = [&image](int x, int y) { return static_cast<std::uint32_t>(image.pixel(x, y)); };
        int measured = 0;
        for (const panel::ControlRow& row : panel::controlTable()) {
            const bool caption = row.kind == panel::Kind::Label || row.kind == panel::Kind::Button ||
                                 row.kind == panel::Kind::CheckBox;
            if (!caption || !window.logic().exposed(row.name) || window.logic().text(row.name).empty())
                continue;
            SCOPED_TRACE(row.name);
            QRect r = window.control(row.name)->geometry() & image.rect();
            if (row.kind == panel::Kind::Button) r.adjust(6, 6, -6, -6);
            if (row.kind == panel::Kind::CheckBox) r.setLeft(r.left() + 18);
            EXPECT_GE(paneltest::captionContrast(pixel, r.left(), r.top(), r.right() + 1, r.bottom() + 1),
                      panel::kCaptionContrast);
            ++measured;
        }
        if (!window.statusLine()->text().isEmpty()) {
            SCOPED_TRACE("status line");
            const QRect r = window.statusLine()->geometry() & image.rect();
            EXPECT_GE(paneltest::captionContrast(pixel, r.left(), r.top(), r.right() + 1, r.bottom() + 1),
                      panel::kCaptionContrast);
        }
        EXPECT_GT(measured, 5);
    }
};

TEST_P(ThemedWindow, EveryCaptionReadsInEveryLayout) {
    const Theme& theme = GetParam();
    QImage ownLook;
    {
        Made plain;
        ownLook = shot(plain.window);
    }
    DesktopPalette desktop(theme.palette());
    Made made;
    FrmMain& window = made.window;
    EXPECT_EQ(window.highContrast(), theme.highContrast);
    if (theme.highContrast) {
        // No texture: the desktop's window colour, which the frame lines are drawn on too.
        EXPECT_EQ(shot(window).pixelColor(1, 1), QApplication::palette().color(QPalette::Window));
    } else {
        EXPECT_TRUE(shot(window) == ownLook) << "the window's own look, whatever the desktop's palette";
    }
    QTest::mouseClick(window.control("BtnPWR"), Qt::LeftButton);  // the status line says something
    QTest::mouseClick(window.control("BtnPWR"), Qt::LeftButton);
    for (const char* layout : {"BtnF1", "BtnLFM", "BtnDIRECT", "BtnREG"})
        expectEveryCaptionReads(window, layout);
}

INSTANTIATE_TEST_SUITE_P(
    DefaultDarkAndHighContrast, ThemedWindow,
    ::testing::Values(Theme{"Default", [] { return QApplication::style()->standardPalette(); }, false},
                      Theme{"Dark", &darkPalette, false},
                      Theme{"HighContrastBlack", &highContrastBlack, true}),
    [](const auto& info) { return std::string(info.param.name); });

// High Contrast switched on while the window is open: the texture goes at once, and comes back.
TEST_F(WindowTest, HighContrastSwitchedOnAndOffWhileOpen) {
    const QColor textured = window.grab().toImage().pixelColor(1, 1);
    {
        DesktopPalette desktop(highContrastBlack());
        EXPECT_TRUE(window.highContrast());
        EXPECT_EQ(window.grab().toImage().pixelColor(1, 1), QColor(Qt::black));
    }
    EXPECT_FALSE(window.highContrast());
    EXPECT_EQ(window.grab().toImage().pixelColor(1, 1), textured);
}

// The judgement itself, on the palettes of real desktops: only the High Contrast ones count.
TEST(HighContrastAsked, OnlyHighContrastPalettesCount) {
    EXPECT_FALSE(app::highContrastAsked(QApplication::style()->standardPalette()));
    EXPECT_FALSE(app::highContrastAsked(darkPalette()));
    EXPECT_FALSE(app::highContrastAsked(app::windowPalette()));
    EXPECT_TRUE(app::highContrastAsked(highContrastBlack()));
    QPalette white(Qt::white);
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) white.setColor(role, Qt::white);
    for (auto role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText}) {
        white.setColor(role, role == QPalette::HighlightedText ? QColor(Qt::white) : QColor(Qt::black));
    }
    white.setColor(QPalette::Highlight, QColor(0x37, 0x00, 0x6e));  // Windows' High Contrast White
    EXPECT_TRUE(app::highContrastAsked(white));
}

/// The application's font set for as long as it lives; then the one before again.
class ApplicationFont {
  public:
    explicit ApplicationFont(const QFont& font) : before_(QGuiApplication::font()) {
        QGuiApplication::setFont(font);
    }
    ~ApplicationFont() { QGuiApplication::setFont(before_); }

  private:
    const QFont before_;
};

QFont serif15() {
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(15);
    return font;
}

// The window makes its boxes with the application's font set to its own (Qt's line edit lays its text
// out in the application's font before it takes its own). Once they are made, the application's font is
// the desktop's again, at start and after a layout brings new boxes into view, and the boxes have the
// window's.
TEST_F(WindowTest, ApplicationFontIsTheDesktopsOnceTheBoxesAreMade) {
    const QFont desktops = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    EXPECT_EQ(QGuiApplication::font(), desktops);
    EXPECT_EQ(window.textBox("TxtFout")->font(), window.font());
    EXPECT_EQ(window.list("CBoxDSM")->lineEdit()->font(), window.font());
    click("BtnLFM");  // the chirp's boxes come into view, made now
    QLineEdit* chirp = window.textBox("TxtDev");
    EXPECT_EQ(chirp->font(), window.font());
    EXPECT_EQ(QGuiApplication::font(), desktops);
    QWidget madeAfterwards;  // as a message box is
    EXPECT_EQ(madeAfterwards.font(), desktops);
}

// Qt takes the desktop's new font at a theme change only where no program has set the application's;
// the window, which set it while it was made, takes it as Qt would have, but leaves a font that
// someone set since.
TEST(DesktopFontToTake, TheDesktopsWhereTheApplicationHadItAndNobodySetAnother) {
    const QFont desktops = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QFont larger = desktops;
    larger.setPointSizeF(desktops.pointSizeF() + 3);
    const app::DesktopFont followed{desktops, true};
    EXPECT_EQ(app::desktopFontToTake(followed, desktops, larger), larger);
    EXPECT_FALSE(app::desktopFontToTake(followed, serif15(), larger)) << "set by someone since";
    EXPECT_FALSE(app::desktopFontToTake(followed, desktops, desktops)) << "nothing changed";
    EXPECT_FALSE(app::desktopFontToTake({serif15(), false}, serif15(), larger)) << "set before the window";
}

TEST_F(WindowTest, ThemeChangeLeavesAFontSetSinceTheWindowWasMade) {
    const ApplicationFont set(serif15());
    QEvent themeChange(QEvent::ThemeChange);
    QCoreApplication::sendEvent(window.windowHandle(), &themeChange);
    EXPECT_EQ(QGuiApplication::font(), serif15());
}

}  // namespace
}  // namespace apptest
