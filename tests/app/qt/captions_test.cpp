// Captions as the user sees them in every layout: none cut, none running into the control below or
// into a button's frame, disabled ones faint but readable on any back colour, set in Tahoma where the
// machine has one, and bold where the design says bold.
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "app/qt/caption_button.h"
#include "window_fixture.h"

namespace apptest {
namespace {

using app::contrastRatio;

// --- the disabled caption's colour, for any back colour ---

TEST(DisabledCaptionColour, ReadsOnEveryBackColourYetStaysFainterThanTheEnabledCaption) {
    const QColor styleGrey(190, 190, 190);  // Fusion's disabled button text
    const QColor black(Qt::black);
    const struct {
        const char* name;
        QColor back;
    } backs[] = {
        {"button face", QColor(239, 239, 239)},
        {"orange of a powered-down chip", QColor(255, 128, 0)},
        {"green of the active mode", QColor(128, 255, 128)},
        {"white", QColor(Qt::white)},
        {"mid grey", QColor(128, 128, 128)},
        {"navy", QColor(0, 0, 128)},
        {"black", QColor(Qt::black)},
    };
    for (const auto& b : backs) {
        SCOPED_TRACE(b.name);
        const QColor caption = app::disabledCaptionColor(b.back, styleGrey, black);
        EXPECT_GE(contrastRatio(caption, b.back), app::kDisabledCaptionContrast);
        if (contrastRatio(black, b.back) >= app::kDisabledCaptionContrast) {
            EXPECT_LT(contrastRatio(caption, b.back), contrastRatio(black, b.back));
        }
        // Where the style's own grey already reads, it is kept.
        if (contrastRatio(styleGrey, b.back) >= app::kDisabledCaptionContrast) {
            EXPECT_EQ(caption, styleGrey);
        }
    }
}

// --- what a rendered button shows ---

/// Pixels of a button inside its 2 px frame.
std::vector<QRgb> inner(const QImage& img) {
    std::vector<QRgb> out;
    for (int y = 2; y < img.height() - 2; ++y) {
        for (int x = 2; x < img.width() - 2; ++x) out.push_back(img.pixel(x, y));
    }
    return out;
}

/// The face: the median colour, by luminance, of the inner area (the caption covers far less).
QColor faceOf(const QImage& img) {
    std::vector<QRgb> px = inner(img);
    std::nth_element(px.begin(), px.begin() + px.size() / 2, px.end(),
                     [](QRgb a, QRgb b) { return qGray(a) < qGray(b); });
    return QColor(px[px.size() / 2]);
}

/// The strongest contrast any pixel inside the frame has with the face: the caption's strokes.
double captionContrast(const QImage& img) {
    const QColor face = faceOf(img);
    double best = 1;
    for (QRgb p : inner(img)) best = std::max(best, contrastRatio(QColor(p), face));
    return best;
}

/// The box around every pixel inside the frame that stands out from the face.
QRect ink(const QImage& img) {
    const QColor face = faceOf(img);
    QRect box;
    for (int y = 2; y < img.height() - 2; ++y) {
        for (int x = 2; x < img.width() - 2; ++x) {
            if (contrastRatio(QColor(img.pixel(x, y)), face) >= 1.5) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QImage rendered(const FrmMain& window, const char* name) {
    return window.control(name)->grab().toImage();
}

// The power button turned orange and then disabled drew grey on orange, about 1.3 : 1.
TEST_F(WindowTest, ADisabledPowerButtonReadsOnItsFaceAndStillLooksDisabled) {
    const struct {
        const char* name;
        bool poweredDown;
        std::vector<const char*> disable;
    } cases[] = {
        {"orange, map view", true, {"BtnREG"}},
        {"orange, \"Внеш.\" ticked", true, {"BtnDIRECT", "CBoxExtDIRECT"}},
        {"button face, map view", false, {"BtnREG"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        click("BtnF1");
        if (c.poweredDown != (window.backColor("BtnPWR") == app::kPowerOffColor)) click("BtnPWR");
        ASSERT_TRUE(enabled("BtnPWR"));
        const QImage on = rendered(window, "BtnPWR");
        for (const char* n : c.disable) click(n);
        ASSERT_FALSE(enabled("BtnPWR"));
        EXPECT_EQ(window.backColor("BtnPWR"), c.poweredDown ? app::kPowerOffColor : app::kButtonFace);
        const QImage off = rendered(window, "BtnPWR");

        EXPECT_GE(captionContrast(off), app::kDisabledCaptionContrast);
        EXPECT_LT(captionContrast(off), 0.75 * captionContrast(on));
    }
}

// --- every caption in every layout ---

struct LayoutCase {
    const char* name;
    std::vector<const char*> clicks;
};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c) {
    return os << c.name;
}

class CaptionTest : public WindowTest, public ::testing::WithParamInterface<LayoutCase> {
  protected:
    bool inSight(const QWidget* w) const {
        return !w->isHidden() && window.client()->rect().contains(w->geometry());
    }
    /// The controls the user sees, in the window's coordinates.
    std::vector<QWidget*> visibleControls() const {
        std::vector<QWidget*> out;
        for (QWidget* w : window.client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (inSight(w)) out.push_back(w);
        }
        return out;
    }
};

TEST_P(CaptionTest, NoCaptionIsCutOrRunsIntoTheControlBelowOrTheFrame) {
    for (const char* c : GetParam().clicks) click(c);
    const std::vector<QWidget*> controls = visibleControls();
    for (QWidget* w : controls) {
        const std::string name = w->objectName().toStdString();
        SCOPED_TRACE(name);
        const QFontMetrics fm(w->font());
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            const QRect area = label->contentsRect();
            const int flags =
                static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
            const QRect text = fm.boundingRect(area, flags, label->text()).translated(label->pos());
            EXPECT_LE(text.width(), area.width());
            EXPECT_LE(text.height(), area.height());
            // Clear of whatever stands below it, under the text, by at least 2 px.
            for (QWidget* other : controls) {
                const QRect o = other->geometry();
                if (other == w || o.top() <= label->y() || o.right() < text.left() || o.left() > text.right())
                    continue;
                EXPECT_GE(o.top() - text.bottom() - 1, 2) << "above " << other->objectName().toStdString();
            }
        } else if (auto* box = qobject_cast<QCheckBox*>(w); box && !box->text().isEmpty()) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            const QRect area = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            EXPECT_LE(fm.horizontalAdvance(box->text()), area.width());
        } else if (auto* list = qobject_cast<QComboBox*>(w)) {
            // A line edit keeps 2 px clear on either side of its text.
            EXPECT_LE(fm.horizontalAdvance(list->currentText()) + 4, list->lineEdit()->width())
                << " " << list->currentText().toStdString();
        } else if (qobject_cast<app::CaptionButton*>(w)) {
            const QImage img = w->grab().toImage();
            const QRect caption = ink(img);
            ASSERT_FALSE(caption.isEmpty());
            // At least 2 px of face between the caption and the 2 px frame on every side.
            EXPECT_GE(caption.left(), 4);
            EXPECT_LE(caption.right(), img.width() - 5);
            EXPECT_GE(caption.top(), 4);
            EXPECT_LE(caption.bottom(), img.height() - 5);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, CaptionTest,
                         ::testing::Values(LayoutCase{"fixed", {}}, LayoutCase{"LFM", {"BtnLFM"}},
                                           LayoutCase{"DIRECT", {"BtnDIRECT"}},
                                           LayoutCase{"DIRECT_external", {"BtnDIRECT", "CBoxExtDIRECT"}},
                                           LayoutCase{"map", {"BtnREG"}},
                                           LayoutCase{"map_powered_down", {"BtnPWR", "BtnREG"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- fonts ---

/// How much ink a text leaves in a font: the darkness summed over its pixels.
long inkOf(const QFont& font, const QString& text) {
    QImage img(400, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(4, 30, text);
    painter.end();
    long sum = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) sum += 255 - qGray(img.pixel(x, y));
    }
    return sum;
}

TEST_F(WindowTest, CaptionsAreSetInTahomaWhereThereIsOneAndBoldOnesAreDrawnBold) {
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")) ||
        QFileInfo::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) {
        for (const char* n : {"LblActP", "TxtFout", "CBoxOUT", "BtnF1", "BtnExit", "LblFout"}) {
            EXPECT_EQ(QFontInfo(window.control(n)->font()).family().toStdString(), "Tahoma") << n;
        }
    }
    // A bold face that is bold in name only (wine's tahomabd.ttf has regular strokes) would pass any
    // check of the font's properties; the ink it leaves tells.
    const QString sample = QStringLiteral("Значение частоты, МГц");
    for (const char* n : {"BtnF1", "BtnExit", "LblFout", "Label1"}) {
        QFont bold = window.control(n)->font();
        ASSERT_TRUE(bold.bold()) << n;
        QFont regular = bold;
        regular.setBold(false);
        EXPECT_GT(inkOf(bold, sample), 1.15 * inkOf(regular, sample)) << n;
    }
}

}  // namespace
}  // namespace apptest
