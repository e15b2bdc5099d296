// pll-panel [--simulate] [--board SERIAL] [FILE]: the window on the USB library (device 0, or the board
// of that serial number, else PLL_BOARD's), or on the simulated board for people without one (every
// packet is then traced on stderr); a profile file given is opened once the window is up.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

#include "app/qt/font_config_reader.h"
#include "app/qt/frm_main.h"
#include "app/qt/qt_user_notice.h"
#include "app/qt/settled_watch.h"
#include "link/board_choice.h"
#include "link/board_link.h"
#include "panel/window_messages.h"
#include "pll_version.h"

namespace {

/// The standard error as a stream, for --simulate's trace only. The program has no iostreams of its
/// own otherwise: setting up std::cin, std::cout and std::cerr would cost every start a few hundred
/// kilobytes of the C++ library's pages. Writes go straight through, as std::cerr's do.
class StderrBuffer final : public std::streambuf {
  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return std::fputc(traits_type::to_char_type(c), stderr) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return static_cast<std::streamsize>(std::fwrite(text, 1, static_cast<std::size_t>(count), stderr));
    }
    int sync() override { return std::fflush(stderr) == 0 ? 0 : -1; }
};

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kHelp =
        "Использование: pll-panel [--simulate] [--board SERIAL] [FILE]\n"
        "Окно управления отладочной платой микросхемы ФАПЧ 5712ВЧ6Р.\n"
        "\n"
        "  FILE        открыть файл профилей (как «Открыть файл профилей…»); плате ничего не отправляется\n"
        "  --simulate  работать с моделью платы вместо платы на USB; каждый пакет (TX) и ответ (RX)\n"
        "              печатаются в stderr\n"
        "  --board SERIAL  работать с платой этого серийного номера (список — pll-ctl boards); без него —\n"
        "              переменная окружения PLL_BOARD, без неё — первая плата\n"
        "  --version   показать версию и выйти\n"
        "  -h, --help  показать справку и выйти\n";
    bool simulate = false;
    std::optional<std::string> board;
    std::optional<std::string> file;
    // Help and version are answered before QApplication exists, so they need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--simulate") == 0) {
            simulate = true;
        } else if (std::strcmp(argv[i], "--board") == 0 && i + 1 < argc) {
            board = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("pll-panel %s\n", pll::kVersionText);
            return 0;
        } else if (argv[i][0] != '-' && !file) {
            // As the system hands it over: the file name's bytes in the locale's encoding.
            file = QFile::decodeName(argv[i]).toStdString();
        } else {
            std::fprintf(stderr, "pll-panel: неизвестный аргумент «%s»\n%s", argv[i], kHelp);
            return 2;
        }
    }

    app::FontConfigReader fonts;  // on a second core while Qt connects to the display
    QApplication application(argc, argv);
    fonts.wait();
    QApplication::setStyle(app::programStyle());
    app::installRussianQtTexts();

    app::QtMessageSink messages;
    StderrBuffer traceBuffer;
    std::optional<std::ostream> trace;
    // One box per press: a missing library is said once, not again as an absent board.
    panel::WindowMessages windowMessages(messages);
    app::ProcessProgramEnd programEnd;
    boardlink::ChosenBoard chosen(
        simulate,
        [&windowMessages](const boardlink::LoadFailure& failure) { windowMessages.libraryFailed(failure); },
        simulate ? &trace.emplace(&traceBuffer) : nullptr);
    boardlink::BoardLink link(chosen.usb(), windowMessages, programEnd,
                              boardlink::chosenSerial(board, simulate));

    app::FrmMain window(link, windowMessages);
    window.runRequestsOnWorker();
    window.logic().setBoardSource([&chosen] { return chosen.boards(); });
    messages.setParent(&window);
    window.show();
    app::watchSettled(application, window.logic());
    // Once the window is up, so that a box about the file stands over it.
    if (file) QTimer::singleShot(0, &window, [&window, path = *file] { window.logic().openFile(path); });
    return QApplication::exec();
}
