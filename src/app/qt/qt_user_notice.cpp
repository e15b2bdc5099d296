#include "app/qt/qt_user_notice.h"

#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>

#include "app/qt/qt_text.h"

namespace app {

void QtMessageSink::showMessage(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::NoIcon, qs(title.empty() ? boardlink::kAppTitle : title), qs(text),
                    QMessageBox::Ok, parent_);
    // No picture anywhere in the box, the style's check mark on the OK button included.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
}

void ProcessProgramEnd::endProgram(int exitCode) {
    // std::cout and std::cerr write straight into C's streams (nothing here turns that off), so this
    // flushes them too.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

}  // namespace app
