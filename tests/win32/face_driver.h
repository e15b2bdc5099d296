// The Win32 window as a face of the shared tables: a row's actions done with the window messages a
// user's typing, pastes, picks, ticks and clicks produce, in the decimal separator the row asks.
#pragma once

#include "face_cases.h"
#include "window_fixture.h"

namespace win32test {

/// The user's decimal separator, set in the locale the window reads it from, and put back after.
class LocaleSeparator {
  public:
    explicit LocaleSeparator(char separator) {
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved_, 8);
        const wchar_t wanted[2] = {static_cast<wchar_t>(separator), L'\0'};
        SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, wanted);
    }
    ~LocaleSeparator() { SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved_); }
    LocaleSeparator(const LocaleSeparator&) = delete;
    LocaleSeparator& operator=(const LocaleSeparator&) = delete;

  private:
    wchar_t saved_[8] = {};
};

/// The table's actions through the real window.
class Win32FaceDriver : public Win32WindowTest, public facecases::FaceDriver {
  public:
    void click(const std::string& button) override { Win32WindowTest::click(button); }
    void type(const std::string& box, const std::string& text) override { Win32WindowTest::type(box, text); }
    void pick(const std::string& list, int index) override { Win32WindowTest::pick(list, index); }
    void focus(const std::string& control) override { Win32WindowTest::focus(control); }
    void wheel(const std::string& list, int notches) override { Win32WindowTest::wheel(list, notches); }
    void paste(const std::string& box, const std::string& text) override {
        // What a paste does in an edit: the clipboard's text over the selection, one change for the whole.
        HWND target = control(box);
        SetFocus(target);
        SendMessageW(target, EM_SETSEL, 0, -1);
        SendMessageW(target, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(win32face::wide(text).c_str()));
    }
    void tick(const std::string& box, bool checked) override {
        // A user clicks a check box only to change its mark.
        if ((SendMessageW(control(box), BM_GETCHECK, 0, 0) == BST_CHECKED) != checked) {
            Win32WindowTest::click(box);
        }
    }
};

}  // namespace win32test
