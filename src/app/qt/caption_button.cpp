#include "app/qt/caption_button.h"

#include <QApplication>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <cmath>

namespace app {

namespace {

double linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

QColor mix(const QColor& from, const QColor& to, double t) {
    auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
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

QColor qtColor(VbColor color, const QPalette& system) {
    if (color & 0x80000000u) {
        switch (color & 0xFFu) {
            case 0x08:
                return system.color(QPalette::WindowText);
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
    QPalette pal = palette();
    pal.setColor(QPalette::Button, qtColor(color, QApplication::palette()));
    setPalette(pal);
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
    if (!isEnabled()) {
        // The style's grey caption is made for its own grey face; on the orange of a powered-down
        // chip it all but vanished. Disabled, the face fades halfway to the plain button face and the
        // caption keeps just enough contrast with it: the button still looks disabled, on any colour.
        const QPalette& system = QApplication::palette();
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
