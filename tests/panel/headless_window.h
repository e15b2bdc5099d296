/*
 * The test stands up the window's whole chain in its members: a recording simulated board, a link
 * over it that reports through recording sinks, and PanelLogic over that link. The constructor
 * then gives the logic the RecordingView and ScriptedDialogs. Each FaceDriver call goes straight
 * to the logic's matching event, so a table row drives the logic as a face would. Tests then read
 * back the board's packets, the recorded messages, the view's log and the logic's own texts.
 */
#pragma once
// The window's logic on a simulated board with no toolkit at all: a view that records what the logic
// tells it, and the user's actions as a face would forward them.
#include <string>
#include <vector>

#include "face_cases.h"
#include "link/board_link.h"
#include "link/recording_notice.h"
#include "link/simulated_board.h"
#include "panel/panel_logic.h"

namespace paneltest {

/// Remembers every change the logic passes on, as "setText TxtFout=3600" lines, and what it last said
/// of each control.
class RecordingView final : public panel::PanelView {
  public:
    void setText(std::string_view name, const std::string& text) override { note("setText", name, text); }
    void setSelection(std::string_view name, int index) override {
        note("setSelection", name, std::to_string(index));
    }
    void setChecked(std::string_view name, bool checked) override {
        note("setChecked", name, checked ? "1" : "0");
    }
    void setVisible(std::string_view name, bool visible) override {
        note("setVisible", name, visible ? "1" : "0");
    }
    void setPosition(std::string_view name, const panel::TwipsRect& rect) override {
        // Only left and top are logged, so a change of width or height alone gives the same line
        // as before.
        note("setPosition", name, std::to_string(rect.left) + "," + std::to_string(rect.top));
    }
    void setEnabled(std::string_view name, bool enabled) override {
        note("setEnabled", name, enabled ? "1" : "0");
    }
    void setBackColor(std::string_view name, panel::VbColor color) override {
        note("setBackColor", name, std::to_string(color));
    }
    void setFocus(std::string_view name) override { note("setFocus", name, ""); }
    void setLine(std::string_view name, const panel::LineState& line) override {
        // Only x1 and the visibility reach the log; a change in the line's other ends shows
        // nothing here.
        note("setLine", name, std::to_string(line.x1) + (line.visible ? "" : " hidden"));
    }
    void setStatus(const std::string& text) override { note("setStatus", "status", text); }
    void setBusy(bool busy) override { note("setBusy", "window", busy ? "1" : "0"); }
    void setTitle(const std::string& text) override { note("setTitle", "window", text); }
    void quit() override { ++quits; }
    // Tests set `separator` before the first action, so every number the logic writes back uses
    // that run's ',' or '.'.
    char decimalSeparator() const override { return separator; }

    std::vector<std::string> log;
    int quits = 0;
    char separator = ',';

  private:
    // An empty value leaves out the "=", so setFocus logs e.g. "setFocus TxtFout".
    void note(const char* what, std::string_view name, const std::string& value) {
        log.push_back(std::string(what) + " " + std::string(name) + (value.empty() ? "" : "=" + value));
    }
};

struct HeadlessWindow : facecases::FaceDriver {
    // View and dialogs are handed over before any action, so the logic's first change is already
    // recorded and a Ctrl+O or Ctrl+S answers from `scripted`'s lists.
    HeadlessWindow() {
        logic.setView(&view);
        logic.setFileDialogs(&scripted);
    }

    void click(const std::string& button) override { logic.click(button); }
    void type(const std::string& box, const std::string& text) override { logic.textEdited(box, text); }
    void pick(const std::string& list, int index) override { logic.listPicked(list, index); }
    void tick(const std::string& box, bool checked) override { logic.checkToggled(box, checked); }
    void focus(const std::string& control) override { logic.focusEntered(control); }
    void wheel(const std::string& list, int notches) override { logic.wheelTurned(list, notches); }
    void shortcut(char letter) override { logic.shortcutPressed(letter); }
    // Returning the scripted dialogs lets this face run file rows; the base returns null.
    facecases::ScriptedDialogs* dialogs() override { return &scripted; }

    // With calls recorded, packets() and calls() give what the logic sent for comparison with
    // pll-ctl.
    boardlink::SimulatedBoard board{boardlink::CallRecord::On};
    boardlink::RecordingMessageSink messages;
    boardlink::RecordingProgramEnd programEnd;
    // Members are built in declaration order, so the board and both recorders exist before the
    // link takes them, and the link before the logic.
    boardlink::BoardLink link{board, messages, programEnd};
    panel::PanelLogic logic{link, messages};
    // View and dialogs come after the logic but are only handed over in the constructor body, once
    // every member is built.
    RecordingView view;
    facecases::ScriptedDialogs scripted;
};

}  // namespace paneltest
