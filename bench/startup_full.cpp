// The whole program's start as startup_bench times it: pll-panel --simulate's start (QApplication,
// Qt's Russian texts, the simulated board, the board link with its worker, frmMain), shown, painted
// once, then the process ends. Only the packet trace (no packet goes out at start anyway) and the
// wait for the user are left out.
#include <QApplication>

#include "app/qt/frm_main.h"
#include "app/qt/qt_user_notice.h"
#include "link/board_link.h"
#include "link/simulated_board.h"
#include "panel/window_messages.h"
#include "startup_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    startupbench::useProgramStyle();
    app::installRussianQtTexts();

    app::QtMessageSink messages;
    panel::WindowMessages windowMessages(messages);
    app::ProcessProgramEnd programEnd;
    boardlink::SimulatedBoard usb;
    boardlink::BoardLink board(usb, windowMessages, programEnd);
    app::FrmMain window(board, windowMessages);
    window.runRequestsOnWorker();
    messages.setParent(&window);
    return startupbench::runUntilFirstPaint(window);
}
