// The status line's report drawn in the lines the window logic lays out in its strip.
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include "app/qt/caption_button.h"

namespace app {

// Every new report is laid out at once, so the tooltip and the painted lines always belong to the
// current text.
void StatusLine::setReport(const QString& report) {
    setText(report);
    layOut();
}

// Measures each piece with the current font's advance so that layOutStatus can break the report
// within the contents width; the tooltip is derived from the same layout, and the repaint draws
// from layout_.
void StatusLine::layOut() {
    const QFontMetrics metrics(font());
    const std::string report = text().toStdString();
    layout_ = panel::layOutStatus(report, contentsRect().width(), [&metrics](std::string_view piece) {
        return metrics.horizontalAdvance(
            QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())));
    });
    setToolTip(QString::fromStdString(panel::statusTooltip(report, layout_)));
    update();
}

// Draws layout_'s lines rather than QLabel's own text, top-left in the contents rect, through the
// style so that the enabled state and palette role still apply.
void StatusLine::paintEvent(QPaintEvent*) {
    QStringList lines;
    for (const std::string& line : layout_.lines) lines << QString::fromStdString(line);
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), Qt::AlignLeft | Qt::AlignTop, palette(), isEnabled(),
                          lines.join(QLatin1Char('\n')), foregroundRole());
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // The base class handles the event first; a new width moves where the report breaks.
    layOut();
}

void StatusLine::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A new font changes every piece's width, so the lines are laid out again.
    if (event->type() == QEvent::FontChange) layOut();
}

}  // namespace app
