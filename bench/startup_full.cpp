// The whole program's start as startup_bench times it: QApplication, the simulated board, the board
// link and frmMain, shown, painted once, then the process ends. This is pll-panel --simulate minus
// the trace (no packet goes out at start anyway) and minus the wait for the user.
#include <QApplication>

#include "app/qt/frm_main.h"
#include "app/qt/qt_user_notice.h"
#include "link/board_link.h"
#include "link/simulated_board.h"
#include "startup_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    startupbench::useProgramStyle();

    app::QtMessageSink messages;
    app::ProcessProgramEnd programEnd;
    boardlink::SimulatedBoard usb;
    boardlink::BoardLink board(usb, messages, programEnd);
    app::FrmMain window(board, messages);
    messages.setParent(&window);
    return startupbench::runUntilFirstPaint(window);
}
