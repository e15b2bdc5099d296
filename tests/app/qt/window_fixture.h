#pragma once
// The real window on a simulated board, shown on Qt's offscreen platform, with the messages it
// shows and the program ends it asks for recorded instead of shown and done.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "app/qt/frm_main.h"
#include "link/board_link.h"
#include "link/recording_notice.h"
#include "link/simulated_board.h"

namespace boardlink {
inline void PrintTo(const RecordedMessage& m, std::ostream* os) {
    *os << '"' << m.text << "\" titled \"" << m.title << '"';
}
}  // namespace boardlink

namespace apptest {

using app::FrmMain;
using boardlink::RecordedMessage;
using boardlink::UsbOp;

/// Records every message, and lets a test look at the window at the moment a message is shown.
class WatchingMessageSink final : public boardlink::MessageSink {
  public:
    void showMessage(const std::string& text, const std::string& title = {}) override {
        messages.push_back({text, title});
        if (onShow) onShow(text);
    }
    std::vector<RecordedMessage> messages;
    std::function<void(const std::string&)> onShow;
};

inline const RecordedMessage kJumperWarning{std::string(app::kJumperWarning), "ВНИМАНИЕ!"};
inline const RecordedMessage kDirectInstructions{std::string(app::kDirectInstructions), "ВНИМАНИЕ!"};
inline const RecordedMessage kNotFound{"Устройство не найдено.", ""};

class WindowTest : public ::testing::Test {
  protected:
    WindowTest() { window.show(); }

    void click(std::string_view name) { QTest::mouseClick(window.control(name), Qt::LeftButton); }
    /// The library calls of one kind, in order.
    std::vector<boardlink::UsbCall> callsOf(UsbOp op) const {
        std::vector<boardlink::UsbCall> out;
        for (const auto& c : board.calls()) {
            if (c.op == op) out.push_back(c);
        }
        return out;
    }
    std::vector<UsbOp> ops() const {
        std::vector<UsbOp> out;
        for (const auto& c : board.calls()) out.push_back(c.op);
        return out;
    }
    std::string listText(std::string_view name) const {
        return window.list(name)->currentText().toStdString();
    }
    std::string text(std::string_view name) const { return window.textBox(name)->text().toStdString(); }
    bool shown(std::string_view name) const { return !window.control(name)->isHidden(); }
    bool enabled(std::string_view name) const { return window.control(name)->isEnabled(); }
    /// Inside the client area, so the user sees it (parked controls are not).
    bool inView(std::string_view name) const {
        return window.client()->rect().contains(window.control(name)->geometry().topLeft());
    }

    boardlink::SimulatedBoard board{boardlink::CallRecord::On};
    WatchingMessageSink messages;
    boardlink::RecordingProgramEnd programEnd;
    boardlink::BoardLink link{board, messages, programEnd};
    FrmMain window{link, messages};
};

}  // namespace apptest
