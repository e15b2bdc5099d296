// pll-panel [--simulate] [--board SERIAL]: the window on the USB library (device 0, or the board of
// that serial number, else PLL_BOARD's), or on the simulated board for people without one (every packet
// is then traced on stderr).
#include <QApplication>
#include <QStyleFactory>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "app/qt/frm_main.h"
#include "app/qt/qt_user_notice.h"
#include "app/qt/settled_watch.h"
#include "link/board_choice.h"
#include "link/board_link.h"
#include "panel/window_messages.h"
#include "pll_version.h"

int main(int argc, char** argv) {
    constexpr const char* kHelp =
        "Использование: pll-panel [--simulate] [--board SERIAL]\n"
        "Окно управления отладочной платой микросхемы ФАПЧ 5712ВЧ6Р.\n"
        "\n"
        "  --simulate  работать с моделью платы вместо платы на USB; каждый пакет (TX) и ответ (RX)\n"
        "              печатаются в stderr\n"
        "  --board SERIAL  работать с платой этого серийного номера (список — pll-ctl boards); без него —\n"
        "              переменная окружения PLL_BOARD, без неё — первая плата\n"
        "  --version   показать версию и выйти\n"
        "  -h, --help  показать справку и выйти\n";
    bool simulate = false;
    std::optional<std::string> board;
    // Help and version are answered before QApplication exists, so they need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--simulate") == 0) {
            simulate = true;
        } else if (std::strcmp(argv[i], "--board") == 0 && i + 1 < argc) {
            board = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << kHelp;
            return 0;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << "pll-panel " << pll::kVersionText << '\n';
            return 0;
        } else {
            std::cerr << "pll-panel: неизвестный аргумент «" << argv[i] << "»\n" << kHelp;
            return 2;
        }
    }

    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app::installRussianQtTexts();

    app::QtMessageSink messages;
    // One box per press: a missing library is said once, not again as an absent board.
    panel::WindowMessages windowMessages(messages);
    app::ProcessProgramEnd programEnd;
    boardlink::ChosenBoard chosen(
        simulate,
        [&windowMessages](const boardlink::LoadFailure& failure) { windowMessages.libraryFailed(failure); },
        simulate ? &std::cerr : nullptr);
    boardlink::BoardLink link(chosen.usb(), windowMessages, programEnd,
                              boardlink::chosenSerial(board, simulate));

    app::FrmMain window(link, windowMessages);
    window.runRequestsOnWorker();
    messages.setParent(&window);
    window.show();
    app::watchSettled(application, window.logic());
    return QApplication::exec();
}
