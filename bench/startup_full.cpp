// The whole program's start as startup_bench times it: pll-panel --simulate's start (the font configuration
// read on a second core, QApplication, Qt's Russian texts, the simulated board, the board link with its
// worker, frmMain), shown, painted once, then the process ends. Only the packet trace (no packet goes
// out at start anyway) and the wait for the user are left out.
#include <QApplication>

#include "app/qt/font_config_reader.h"
#include "app/qt/frm_main.h"
#include "app/qt/qt_user_notice.h"
#include "link/board_link.h"
#include "link/simulated_board.h"
#include "panel/window_messages.h"
#include "startup_window.h"

int main(int argc, char** argv) {
    app::FontConfigReader fonts;  // on a second core while Qt connects to the display
    QApplication application(argc, argv);
    fonts.wait();
    QApplication::setStyle(app::programStyle());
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
