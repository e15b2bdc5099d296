#pragma once
// A push button that keeps its back colour as the window's own record (the mode query compares it)
// and wraps its caption over several lines, as the long captions of the button column need.
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <string>
#include <vector>

#include "app/qt/panel.h"
#include "panel/status_line.h"

namespace app {

/// The colour to paint for a stored value; &H800000xx values map to the palette's system colours.
QColor qtColor(VbColor color, const QPalette& system);
/// A stored value as the window shows it outside High Contrast: Windows' standard scheme for a system
/// colour, whatever the desktop's palette.
QColor fixedColor(VbColor color);
/// The window's own palette, which its look keeps on every desktop theme: Windows' standard scheme.
QPalette windowPalette();
/// Whether the user asked for High Contrast, judged from the desktop's palette (and, on Windows, from
/// the system's setting): every text of the palette stands at 15:1 or more from its background (window,
/// boxes, buttons) and the selection's text at 7:1 or more. High Contrast themes pair black and white
/// so; ordinary light and dark themes have a mid-tone selection (about 4:1) or grey text on dark grey.
bool highContrastAsked(const QPalette& desktop);

/// Contrast of two colours as the WCAG defines it: 1 (equal luminance) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);
/// The least contrast a disabled caption keeps with its back colour (the WCAG's level for small text).
inline constexpr double kDisabledCaptionContrast = 4.5;
/// A disabled caption on `back`: the style's faded colour where it reads at kDisabledCaptionContrast,
/// else moved from it toward the enabled caption (or, where even that is too faint, toward black or
/// white) just far enough to read.
QColor disabledCaptionColor(const QColor& back, const QColor& faded, const QColor& enabled);

class CaptionButton : public QPushButton {
    Q_OBJECT
  public:
    CaptionButton(const QString& caption, QWidget* parent);

    /// The stored back colour, exactly as last set.
    VbColor backColor() const { return backColor_; }
    /// Stores the value and repaints the button in it.
    void setBackColor(VbColor color);
    /// Under High Contrast the button shows the system's colours (its palette's) and a fixed state colour
    /// as the selection; else the fixed colours the caption reads on.
    void setHighContrast(bool on);
    /// A button that holds a state (a mode, the chip's power) shows it pressed in: framed, and checked
    /// for screen readers. Only the window sets it; a click never flips it.
    void setStateOn(bool on);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

  private:
    static constexpr int kCaptionInset = 3;
    static constexpr int kStateFrame = 2;
    VbColor backColor_ = kButtonFace;
    bool highContrast_ = false;
};

/// The window's drop-down list. A class of its own so that screen readers get the window's own account
/// of it (named by its label), which Qt asks for before its account of a plain QComboBox.
class ListBox final : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;
};

/// The status line below the frame, a class of its own for the same reason: screen readers get it as the
/// window's status bar. Its text is the whole report; it draws the lines the window logic lays out in its
/// strip, and where those cut the report it offers the whole as its tooltip.
class StatusLine final : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;
    /// Shows `report`, laid out anew.
    void setReport(const QString& report);
    /// The lines drawn, the last ending in "…" where the report is cut.
    const std::vector<std::string>& shownLines() const { return layout_.lines; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void layOut();
    panel::StatusLayout layout_;
};

}  // namespace app
