// The shared table of requests through the window's logic alone, in both decimal separators: the
// packets pll-ctl sends, the messages and the texts written back, with no toolkit in the way.
#include "face_cases.h"

#include <gtest/gtest.h>

#include "headless_window.h"

namespace paneltest {
namespace {

using facecases::Run;

class LogicVersusCli : public ::testing::TestWithParam<Run> {};

TEST_P(LogicVersusCli, SamePacketsMessagesAndTextsWrittenBack) {
    const facecases::FaceCase& row = *GetParam().row;
    HeadlessWindow w;
    w.view.separator = GetParam().separator;
    facecases::perform(row.before, w);
    w.board.clearCalls();
    w.messages.messages.clear();
    facecases::prepareBoard(row, w.board);
    facecases::perform(row.request, w);

    facecases::FaceResult result{
        w.board.packets(), facecases::opsOf(w.board), w.messages.texts(), {}, GetParam().separator};
    for (const facecases::Shown& s : row.shown) result.shown.emplace_back(s.control, w.logic.text(s.control));
    result.status = w.logic.status();
    facecases::expectSameAsCli(row, result);
    EXPECT_TRUE(w.programEnd.exitCodes.empty());
}

INSTANTIATE_TEST_SUITE_P(Requests, LogicVersusCli, ::testing::ValuesIn(facecases::runsInBothSeparators()),
                         [](const auto& info) { return facecases::runName(info.param); });

}  // namespace
}  // namespace paneltest
