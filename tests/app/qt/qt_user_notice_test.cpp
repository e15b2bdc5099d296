// The real message box and the real end of the program.
#include "app/qt/qt_user_notice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace apptest {
namespace {

struct SeenBox {
    std::string title, text;
    QMessageBox::Icon icon = QMessageBox::Warning;
    int buttons = 0;
};

/// Shows one message through the sink and reads the box while it is up, then presses its OK.
SeenBox showAndRead(app::QtMessageSink& sink, const std::string& text, const std::string& title) {
    SeenBox seen;
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.title = box->windowTitle().toStdString();
        seen.text = box->text().toStdString();
        seen.icon = box->icon();
        seen.buttons = static_cast<int>(box->buttons().size());
        box->button(QMessageBox::Ok)->click();
    });
    sink.showMessage(text, title);
    return seen;
}

TEST(QtMessageSinkTest, ShowsAModalBoxWithOneOkAndNoIcon) {
    QWidget parent;
    parent.show();
    app::QtMessageSink sink(&parent);

    const SeenBox untitled = showAndRead(sink, "Устройство не найдено.", "");
    EXPECT_EQ(untitled.title, "МС ФАПЧ 5712ВЧ6Р");  // the application's title when none is given
    EXPECT_EQ(untitled.text, "Устройство не найдено.");
    EXPECT_EQ(untitled.icon, QMessageBox::NoIcon);
    EXPECT_EQ(untitled.buttons, 1);

    const SeenBox titled = showAndRead(sink, "строка 1\r\nстрока 2", "ВНИМАНИЕ!");
    EXPECT_EQ(titled.title, "ВНИМАНИЕ!");
    EXPECT_EQ(titled.text, "строка 1\r\nстрока 2");
}

// Nothing registered to run at a normal exit may run after a fatal USB error.
TEST(ProcessProgramEndDeathTest, EndsAtOnceWithTheCodeAndNothingAfter) {
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("atexit handler ran", stderr); });
            std::cerr << "before the end";
            app::ProcessProgramEnd().endProgram(3);
        },
        ::testing::ExitedWithCode(3),
        ::testing::AllOf(::testing::HasSubstr("before the end"),
                         ::testing::Not(::testing::HasSubstr("atexit"))));
}

}  // namespace
}  // namespace apptest
