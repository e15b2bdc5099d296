// The status line with a report longer than its strip: the two lines drawn fit the strip, the last
// is cut with "…", and the whole report is the status line's tooltip and what screen readers read.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontMetrics>
#include <QTest>
#include <string>

#include "app/qt/frm_main.h"
#include "link/board_link.h"
#include "link/recording_notice.h"
#include "link/simulated_board.h"

namespace {

TEST(QtStatusLine, ALongReportIsCutInItsStripAndOfferedWhole) {
    // A serial number pasted wrong: the press's message names it and the boards present.
    const std::string serial(120, 'Z');
    const struct {
        std::string serial;
        bool cut;
    } cases[] = {{"SIM-5712-0001", false}, {serial, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        boardlink::SimulatedBoard board;
        boardlink::RecordingMessageSink messages;
        boardlink::RecordingProgramEnd programEnd;
        boardlink::BoardLink link{board, messages, programEnd, c.serial};
        app::FrmMain window{link, messages};
        window.show();
        QTest::mouseClick(window.control("BtnPWR"), Qt::LeftButton);

        app::StatusLine* status = window.statusLine();
        const std::string report = status->text().toStdString();
        if (c.cut) {
            EXPECT_EQ(std::vector<std::string>{report}, messages.texts());
        }
        ASSERT_FALSE(report.empty());
        const std::vector<std::string>& lines = status->shownLines();
        ASSERT_FALSE(lines.empty());
        ASSERT_LE(lines.size(), 2u);
        const QFontMetrics metrics(status->font());
        // Every line drawn is inside the strip, across and down.
        for (const std::string& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(line)), status->contentsRect().width())
                << line;
        }
        EXPECT_LE(metrics.lineSpacing() * static_cast<int>(lines.size()) - metrics.leading(),
                  status->contentsRect().height());
        const std::string& last = lines.back();
        EXPECT_EQ(last.size() >= 3 && last.compare(last.size() - 3, 3, "…") == 0, c.cut) << last;
        // The whole report for the mouse and for screen readers.
        EXPECT_EQ(status->toolTip().toStdString(), c.cut ? report : "");
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(status);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), report);
    }
}

}  // namespace
