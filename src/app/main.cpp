// pll-panel [--simulate]: the window on the USB library, or on the simulated board for people
// without one (every packet is then traced on stderr).
#include <QApplication>
#include <QStyleFactory>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/frm_main.h"
#include "app/qt_user_notice.h"
#include "link/board_link.h"
#include "link/dynamic_usb_library.h"
#include "link/simulated_board.h"

int main(int argc, char** argv) {
    bool simulate = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--simulate") == 0) {
            simulate = true;
        } else {
            std::cerr << "usage: pll-panel [--simulate]\n"
                         "  --simulate  run against a simulated board and trace its packets on stderr\n";
            return 2;
        }
    }

    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    app::QtMessageSink messages;
    app::ProcessProgramEnd programEnd;
    std::unique_ptr<boardlink::UsbLibrary> usb;
    if (simulate) {
        auto board = std::make_unique<boardlink::SimulatedBoard>();
        board->setTrace(&std::cerr);
        usb = std::move(board);
    } else {
        usb = std::make_unique<boardlink::DynamicUsbLibrary>(
            boardlink::defaultUsbLibraryName(), [&messages](const boardlink::LoadFailure& failure) {
                messages.showMessage(boardlink::loadFailureMessage(failure));
            });
    }
    boardlink::BoardLink board(*usb, messages, programEnd);

    app::FrmMain window(board, messages);
    messages.setParent(&window);
    window.show();
    return QApplication::exec();
}
