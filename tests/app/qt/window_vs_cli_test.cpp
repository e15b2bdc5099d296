// The same request through the window's widgets and through pll-ctl must reach the board as the same
// packets, byte for byte, in the same library calls. Each row of the shared table (panel/face_cases.h)
// drives the real widgets on one simulated board and cli::run (what the pll-ctl program runs) on
// another, then compares them.
#include <QLabel>
#include <QLocale>
#include <QWheelEvent>

#include "panel/face_cases.h"
#include "widget_driver.h"
#include "window_fixture.h"

namespace apptest {
namespace {

class WindowVersusCli : public WindowTest, public ::testing::WithParamInterface<facecases::FaceCase> {};

TEST_P(WindowVersusCli, SamePacketsInTheSameCalls) {
    const facecases::FaceCase& row = GetParam();
    messages.onShow = nullptr;
    WidgetDriver driver(window);
    facecases::perform(row.before, driver);
    board.clearCalls();
    messages.messages.clear();
    facecases::prepareBoard(row, board);
    facecases::perform(row.request, driver);

    facecases::FaceResult result{board.packets(),
                                 facecases::opsOf(board),
                                 {},
                                 {},
                                 QLocale().decimalPoint() == QStringLiteral(",") ? ',' : '.'};
    for (const RecordedMessage& m : messages.messages) result.messages.push_back(m.text);
    for (const facecases::Shown& s : row.shown) {
        QWidget* c = window.control(s.control);
        const QString text = qobject_cast<QLineEdit*>(c) ? window.textBox(s.control)->text()
                                                         : window.button(s.control)->text();
        result.shown.emplace_back(s.control, text.toStdString());
    }
    result.status = window.statusLine()->text().toStdString();
    facecases::expectSameAsCli(row, result);
}

INSTANTIATE_TEST_SUITE_P(Requests, WindowVersusCli, ::testing::ValuesIn(facecases::faceCases()),
                         [](const ::testing::TestParamInfo<facecases::FaceCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace apptest
