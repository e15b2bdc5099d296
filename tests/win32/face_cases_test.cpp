// The shared table of requests through the real Win32 window, typed, picked, ticked and clicked with
// window messages, in both decimal separators of the user's locale: the packets pll-ctl sends, the
// messages and the texts written back into the window's own controls.
#include "face_driver.h"

namespace win32test {
namespace {

using facecases::Run;

class Win32VersusCli : public Win32FaceDriver, public ::testing::WithParamInterface<Run> {};

TEST_P(Win32VersusCli, SamePacketsMessagesAndTextsWrittenBack) {
    const facecases::FaceCase& row = *GetParam().row;
    LocaleSeparator separator(GetParam().separator);
    ASSERT_EQ(panel.decimalSeparator(), GetParam().separator);
    facecases::perform(row.before, *this);
    board.clearCalls();
    messages.messages.clear();
    facecases::prepareBoard(row, board);
    facecases::perform(row.request, *this);

    facecases::FaceResult result{
        board.packets(), facecases::opsOf(board), messages.texts(), {}, GetParam().separator};
    // What the window's own controls read, not what the logic holds.
    for (const auto& shown : row.shown) result.shown.emplace_back(shown.control, text(shown.control));
    result.status = panel.window().status();
    facecases::expectSameAsCli(row, result);
    EXPECT_TRUE(programEnd.exitCodes.empty());
}

INSTANTIATE_TEST_SUITE_P(Requests, Win32VersusCli, ::testing::ValuesIn(facecases::runsInBothSeparators()),
                         [](const auto& info) { return facecases::runName(info.param); });

}  // namespace
}  // namespace win32test
