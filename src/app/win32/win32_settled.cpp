#include "app/win32/win32_settled.h"

namespace win32face {

namespace {

/// The marker of this thread's window: the hook procedure has no other way to it.
thread_local panel::SettledMarker* watched = nullptr;

}  // namespace

SettledWatch::SettledWatch(const panel::PanelLogic& logic)
    : logic_(logic), marker_(panel::SettledMarker::fromEnvironment()) {
    if (!marker_) return;
    watched = &*marker_;
    hook_ = SetWindowsHookExW(WH_GETMESSAGE, &SettledWatch::taken, nullptr, GetCurrentThreadId());
}

SettledWatch::~SettledWatch() {
    if (hook_) UnhookWindowsHookEx(hook_);
    if (marker_) watched = nullptr;
}

LRESULT CALLBACK SettledWatch::taken(int code, WPARAM removed, LPARAM message) {
    if (code == HC_ACTION && removed == PM_REMOVE && watched) {
        switch (reinterpret_cast<const MSG*>(message)->message) {
            case WM_LBUTTONUP:
            case WM_RBUTTONUP:
            case WM_MBUTTONUP:
            case WM_NCLBUTTONUP:
            case WM_NCRBUTTONUP:
            case WM_KEYUP:
            case WM_SYSKEYUP:
                watched->inputTaken();
                break;
            default:
                break;
        }
    }
    return CallNextHookEx(nullptr, code, removed, message);
}

void SettledWatch::idle() {
    // Painting waits in the queue too (QS_PAINT): the window has settled once it has drawn.
    if (marker_ && HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0) marker_->idle(logic_.pressRunning());
}

}  // namespace win32face
