/*
 * Turns a stored colour value into a Qt colour and draws a push button whose caption wraps.
 * setBackColor keeps the raw value for backColor() to return, and gives the widget a copy of its
 * palette with the Button role set to the resolved colour. paintEvent lets the style draw the
 * face, then draws the caption itself with word wrap.
 */
#include "app/caption_button.h"

#include <QApplication>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace app {

// With the top bit set, the low byte picks a role of `system`, and any unlisted byte falls back to
// Window. Otherwise the value is read as 0x00BBGGRR, with red in the low byte: 0x00FF8040 gives
// QColor(0x40, 0x80, 0xFF).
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
    // System colours resolve against the application palette, not the widget's, and only the
    // Button role changes. backColor() still returns the unresolved value.
    pal.setColor(QPalette::Button, qtColor(color, QApplication::palette()));
    setPalette(pal);
}

void CaptionButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws the face and the focus frame; the caption is ours, so that it can wrap.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // The caption is centred and wrapped inside the style's contents rectangle, and isEnabled()
    // lets the style grey it on a disabled button.
    style()->drawItemText(&painter, area, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(), text(),
                          QPalette::ButtonText);
}

}  // namespace app
