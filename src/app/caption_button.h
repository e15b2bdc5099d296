#pragma once
// A push button that keeps its back colour as the window's own record (the mode query compares it)
// and wraps its caption over several lines, as the long captions of the button column need.
#include <QColor>
#include <QPalette>
#include <QPushButton>

#include "app/control_table.h"

namespace app {

/// The colour to paint for a stored value; &H800000xx values map to the palette's system colours.
QColor qtColor(VbColor color, const QPalette& system);

class CaptionButton : public QPushButton {
    Q_OBJECT
  public:
    CaptionButton(const QString& caption, QWidget* parent);

    /// The stored back colour, exactly as last set.
    VbColor backColor() const { return backColor_; }
    /// Stores the value and repaints the button in it.
    void setBackColor(VbColor color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    VbColor backColor_ = kButtonFace;
};

}  // namespace app
