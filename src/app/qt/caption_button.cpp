#include "app/qt/caption_button.h"

#include <QApplication>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <cmath>

#include "panel/window_colours.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace app {

namespace {

QColor mix(const QColor& from, const QColor& to, double t) {
    auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    auto stored = [](const QColor& c) {
        return static_cast<VbColor>(c.blue()) << 16 | static_cast<VbColor>(c.green()) << 8 |
               static_cast<VbColor>(c.red());
    };
    return panel::contrastRatio(stored(a), stored(b));
}

QColor disabledCaptionColor(const QColor& back, const QColor& faded, const QColor& enabled) {
    if (contrastRatio(faded, back) >= kDisabledCaptionContrast) return faded;
    QColor toward = enabled;
    if (contrastRatio(enabled, back) < kDisabledCaptionContrast) {
        toward = contrastRatio(Qt::black, back) >= contrastRatio(Qt::white, back) ? QColor(Qt::black)
                                                                                  : QColor(Qt::white);
    }
    // The faded grey may stand lighter than the back colour and the target darker, so the contrast
    // first falls and then rises on the way: walk it rather than bisect.
    constexpr int kSteps = 64;
    for (int i = 1; i < kSteps; ++i) {
        const QColor c = mix(faded, toward, static_cast<double>(i) / kSteps);
        if (contrastRatio(c, back) >= kDisabledCaptionContrast) return c;
    }
    return toward;
}

QColor fixedColor(VbColor color) {
    const VbColor c = panel::standardColor(color);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

QPalette windowPalette() {
    QPalette p;
    const struct {
        QPalette::ColorRole role;
        VbColor color;
    } roles[] = {
        {QPalette::Window, kButtonFace},
        {QPalette::WindowText, kWindowText},
        {QPalette::Base, panel::kWindowBack},
        {QPalette::AlternateBase, kButtonFace},
        {QPalette::Text, kWindowText},
        {QPalette::Button, kButtonFace},
        {QPalette::ButtonText, panel::kButtonText},
        {QPalette::Light, k3dHighlight},
        {QPalette::Midlight, 0x80000016},
        {QPalette::Mid, kButtonShadow},
        {QPalette::Dark, kButtonShadow},
        {QPalette::Shadow, k3dDarkShadow},
        {QPalette::Highlight, panel::kHighlight},
        {QPalette::HighlightedText, panel::kHighlightText},
        {QPalette::ToolTipBase, 0x80000018},
        {QPalette::ToolTipText, 0x80000017},
        {QPalette::PlaceholderText, panel::kGrayText},
        {QPalette::BrightText, panel::kWindowBack},
        {QPalette::Link, 0x8000001A},
    };
    for (const auto& r : roles) p.setColor(r.role, fixedColor(r.color));
    for (QPalette::ColorRole text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, text, fixedColor(panel::kGrayText));
    }
    return p;
}

bool highContrastAsked(const QPalette& desktop) {
#ifdef Q_OS_WIN
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    if (SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0)) {
        return (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
    }
#endif
    constexpr double kPlain = 15, kSelection = 7;
    auto pair = [&desktop](QPalette::ColorRole text, QPalette::ColorRole back) {
        return contrastRatio(desktop.color(QPalette::Active, text), desktop.color(QPalette::Active, back));
    };
    return pair(QPalette::WindowText, QPalette::Window) >= kPlain &&
           pair(QPalette::Text, QPalette::Base) >= kPlain &&
           pair(QPalette::ButtonText, QPalette::Button) >= kPlain &&
           pair(QPalette::HighlightedText, QPalette::Highlight) >= kSelection;
}

QColor qtColor(VbColor color, const QPalette& system) {
    if (color & 0x80000000u) {
        switch (color & 0xFFu) {
            case 0x05:
                return system.color(QPalette::Base);
            case 0x08:
                return system.color(QPalette::WindowText);
            case 0x0D:
                return system.color(QPalette::Highlight);
            case 0x0E:
                return system.color(QPalette::HighlightedText);
            case 0x11:
                return system.color(QPalette::Disabled, QPalette::WindowText);
            case 0x12:
                return system.color(QPalette::ButtonText);
            case 0x0F:
                return system.color(QPalette::Button);
            case 0x10:
                return system.color(QPalette::Dark);
            case 0x14:
                return system.color(QPalette::Light);
            case 0x15:
                return system.color(QPalette::Shadow);
            default:
                return system.color(QPalette::Window);
        }
    }
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

CaptionButton::CaptionButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

void CaptionButton::setBackColor(VbColor color) {
    backColor_ = color;
    update();
}

void CaptionButton::setHighContrast(bool on) {
    highContrast_ = on;
    update();
}

void CaptionButton::setStateOn(bool on) {
    setCheckable(true);
    setChecked(on);
    update();
}

void CaptionButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws the face and the focus frame; the caption is ours, so that it can wrap.
    option.text.clear();
    // Pressed in is our frame below, on the face's own colour: the style's sunken face would darken it.
    option.state &= ~QStyle::State_On;
    // The face in the stored colour and the caption in one that reads on it: fixed colours on the
    // window's own look, the palette's (the system's) under High Contrast, where a state colour is
    // the selection.
    const QPalette& system = palette();
    const VbColor back = highContrast_ ? panel::highContrastBackColor(backColor_) : backColor_;
    auto shown = [this, &system](VbColor c) { return highContrast_ ? qtColor(c, system) : fixedColor(c); };
    option.palette.setColor(QPalette::Button, shown(back));
    option.palette.setColor(QPalette::ButtonText, shown(panel::captionColorOn(back)));
    if (!isEnabled()) {
        // The style's grey caption is made for its own grey face; on the orange of a powered-down
        // chip it all but vanished. Disabled, the face fades halfway to the plain button face and the
        // caption keeps just enough contrast with it: the button still looks disabled, on any colour.
        const QColor face = mix(option.palette.color(QPalette::Button),
                                system.color(QPalette::Disabled, QPalette::Button), 0.5);
        option.palette.setColor(QPalette::Button, face);
        option.palette.setColor(
            QPalette::ButtonText,
            disabledCaptionColor(face, system.color(QPalette::Disabled, QPalette::ButtonText),
                                 system.color(QPalette::Active, QPalette::ButtonText)));
    }
    painter.drawControl(QStyle::CE_PushButton, option);
    // A few pixels clear of the frame on either side: a caption that would run up to it wraps instead.
    const QRect area = style()
                           ->subElementRect(QStyle::SE_PushButtonContents, &option, this)
                           .adjusted(kCaptionInset, 0, -kCaptionInset, 0);
    style()->drawItemText(&painter, area, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(),
                          text(), QPalette::ButtonText);
    if (isChecked()) {
        // The mode in force is told by more than its green: a frame in the caption's colour over the
        // button's edge, clear of the caption.
        QPen pen(option.palette.color(QPalette::ButtonText), kStateFrame);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(kStateFrame / 2.0, kStateFrame / 2.0, -kStateFrame / 2.0,
                                                 -kStateFrame / 2.0));
    }
}

}  // namespace app
