// The window on the screen it opens on: never beyond the screen's available area, its client area
// scrolled where that area is smaller, and every control within reach there, by the keyboard and by
// scrolling. ctest runs these once more at scale 2 on the same 1024-line screen, where the window
// cannot be shown whole; the pictures are then drawn at the screen's pixel ratio.
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <set>

#include "window_fixture.h"

namespace apptest {
namespace {

class ScreenFitTest : public WindowTest {
  protected:
    /// Wholly inside the part of the client area the window shows now.
    bool shownWhole(const QWidget* control) const {
        const QWidget* viewport = window.scrollArea()->viewport();
        return viewport->rect().contains(QRect(control->mapTo(viewport, QPoint(0, 0)), control->size()));
    }
};

TEST_F(ScreenFitTest, TheWindowStaysOnTheScreenAndScrollsWhatItCannotShow) {
    const QRect area = window.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window.frameGeometry()));
    const QSize client = window.client()->size();
    EXPECT_EQ(client, QSize(433, 617));
    const int frame = window.frameGeometry().height() - window.height();
    const bool tooTall = client.height() + frame > area.height();
    EXPECT_EQ(window.height(), tooTall ? area.height() - frame : client.height());
    EXPECT_EQ(window.scrollArea()->verticalScrollBar()->isVisible(), tooTall);
    EXPECT_FALSE(window.scrollArea()->horizontalScrollBar()->isVisible());
    // Where it scrolls, the bar stands beside the client area, not over it.
    EXPECT_EQ(window.scrollArea()->viewport()->width(), client.width());
    EXPECT_EQ(window.scrollArea()->viewport()->height(), window.height());
    if (window.devicePixelRatioF() >= 2) {
        EXPECT_TRUE(tooTall) << "a 1024-line screen at scale 2";
    }

    window.resize(window.width() + 50, window.height() + 50);  // dragging a border
    EXPECT_TRUE(area.contains(window.frameGeometry()));
}

TEST_F(ScreenFitTest, EveryControlIsWithinReachInEveryLayout) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const char* layout : {"BtnF1", "BtnLFM", "BtnDIRECT", "BtnREG"}) {
        SCOPED_TRACE(layout);
        window.button(layout)->click();
        // Every control the keyboard reaches is scrolled into view as it takes the keyboard.
        std::set<std::string> visited;
        for (int step = 0; step < 80 && visited.insert(window.logic().focused()).second; ++step) {
            const std::string name = window.logic().focused();
            EXPECT_TRUE(shownWhole(window.control(name))) << name;
            QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
        }
        EXPECT_GT(visited.size(), 4u);
        // And every control in view, the status line with them, can be scrolled to.
        std::vector<QWidget*> controls{window.statusLine()};
        for (const app::ControlRow& row : app::controlTable()) {
            if (window.logic().exposed(row.name)) controls.push_back(window.control(row.name));
        }
        for (QWidget* c : controls) {
            const QRect at(c->mapTo(window.client(), QPoint(0, 0)), c->size());
            window.scrollArea()->ensureVisible(at.center().x(), at.center().y(), at.width() / 2 + 1,
                                               at.height() / 2 + 1);
            EXPECT_TRUE(shownWhole(c)) << c->objectName().toStdString();
        }
    }
}

TEST_F(ScreenFitTest, PicturesAreDrawnAtTheScreensPixelRatioAndTheIconComesInEverySize) {
    click("BtnDIRECT");
    const QPixmap pins = window.label("Image1")->pixmap();
    const qreal ratio = window.devicePixelRatioF();
    EXPECT_EQ(pins.devicePixelRatio(), ratio);
    EXPECT_EQ(pins.size(), QSize(108, 242) * ratio);
    EXPECT_EQ(window.label("Image1")->size(), QSize(108, 242));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.windowIcon().isNull(); }));  // with the first paint
    const QIcon icon = window.windowIcon();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        EXPECT_EQ(icon.actualSize(QSize(size, size)), QSize(size, size)) << size;
    }
}

}  // namespace
}  // namespace apptest
