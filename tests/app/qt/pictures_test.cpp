// The window's pictures made only when they are needed come out as if made whole at start: the
// background painted part by part, as repaints ask for it, or from its shades made ahead, shows the
// same pixels as the whole texture drawn at once (at the layout's pixels and, smoothed, at a finer
// screen's), and the icon read from its
// files only when first asked for gives the pictures and sizes of an icon read from them at once. The
// desktop theme's icon, looked up once the window has been painted, still becomes the window's.
#include "app/qt/pictures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "app/qt/frm_main.h"
#include "link/board_link.h"
#include "link/recording_notice.h"
#include "link/simulated_board.h"
#include "panel/picture_pixels.h"

namespace {

constexpr int kWidth = 433, kHeight = 617;  // the client area

/// The old way: the whole visible texture as one image, drawn at once from the top-left corner.
QImage wholeTexture(qreal ratio) {
    const panel::Pixels pixels = panel::brushedMetal(kWidth, kHeight);
    QImage texture(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        std::copy_n(pixels.argb.data() + static_cast<std::size_t>(y) * kWidth, kWidth,
                    reinterpret_cast<QRgb*>(texture.scanLine(y)));
    }
    QImage screen(QSize(kWidth, kHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
    screen.setDevicePixelRatio(ratio);
    screen.fill(Qt::red);
    QPainter painter(&screen);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(0, 0, texture);
    return screen;
}

/// The client area painted as repaints paint it: each part with the painter clipped to it, made where
/// it is painted or from shades made ahead.
QImage paintedInParts(qreal ratio, const std::vector<QRect>& parts, app::TextureMadeAhead* ahead = nullptr) {
    QImage screen(QSize(kWidth, kHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
    screen.setDevicePixelRatio(ratio);
    screen.fill(Qt::red);
    for (const QRect& part : parts) {
        QPainter painter(&screen);
        painter.setClipRect(part);
        app::drawBrushedMetal(painter, part, QSize(kWidth, kHeight), ahead);
    }
    return screen;
}

TEST(BackgroundTexture, PaintedPartByPartAsTheWholePicture) {
    // The whole area in one paint (the first show), and in uneven pieces that meet at odd rows and
    // columns, strips of the painter's included (a caption's box, a button's, the rest).
    std::vector<QRect> pieces;
    const int columns[] = {0, 7, 150, 151, 300, kWidth};
    const int rows[] = {0, 1, 33, 65, 230, 231, 500, kHeight};
    for (std::size_t c = 0; c + 1 < std::size(columns); ++c) {
        for (std::size_t r = 0; r + 1 < std::size(rows); ++r) {
            pieces.emplace_back(QPoint(columns[c], rows[r]), QPoint(columns[c + 1] - 1, rows[r + 1] - 1));
        }
    }
    for (qreal ratio : {1.0, 2.0, 1.5}) {
        const QImage expected = wholeTexture(ratio);
        // Made ahead for the client area, as the window's first paint has it; and made ahead for another
        // size, which the painting must not take.
        app::TextureMadeAhead ahead(QSize(kWidth, kHeight)), otherSize(QSize(kWidth - 10, kHeight));
        for (app::TextureMadeAhead* made :
             {static_cast<app::TextureMadeAhead*>(nullptr), &ahead, &otherSize}) {
            for (const auto& parts : {std::vector<QRect>{QRect(0, 0, kWidth, kHeight)}, pieces}) {
                SCOPED_TRACE("ratio " + std::to_string(ratio) + ", " + std::to_string(parts.size()) +
                             " parts" +
                             (made == &ahead ? ", made ahead"
                              : made         ? ", made ahead for another size"
                                             : ""));
                const QImage painted = paintedInParts(ratio, parts, made);
                ASSERT_EQ(painted.size(), expected.size());
                for (int y = 0; y < painted.height(); ++y) {
                    for (int x = 0; x < painted.width(); ++x) {
                        ASSERT_EQ(painted.pixel(x, y), expected.pixel(x, y)) << x << ", " << y;
                    }
                }
            }
        }
        // Dropped, it paints as before.
        ahead.drop();
        EXPECT_TRUE(ahead.shades().empty());
        EXPECT_EQ(paintedInParts(ratio, {QRect(0, 0, kWidth, kHeight)}, &ahead), expected);
    }
}

TEST(BuiltInIcon, ReadWhenFirstAskedAsAnIconReadAtOnce) {
    QIcon atOnce;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        atOnce.addFile(QStringLiteral(":/icons/pll-panel-%1.png").arg(size), QSize(size, size));
    }
    const QIcon lazy = app::builtInIconSet();
    ASSERT_FALSE(lazy.isNull());
    EXPECT_EQ(lazy.availableSizes(), atOnce.availableSizes());
    // The sizes of the files, sizes between them (scaled down from the next larger) and beyond them.
    for (int size : {16, 20, 24, 32, 40, 48, 64, 100, 128, 256, 300}) {
        SCOPED_TRACE(size);
        const QImage want = atOnce.pixmap(QSize(size, size), 1.0).toImage();
        const QImage got = lazy.pixmap(QSize(size, size), 1.0).toImage();
        ASSERT_FALSE(got.isNull());
        EXPECT_EQ(got.size(), want.size());
        // A file's own size comes as the file holds it, not premultiplied as Qt keeps a picture it
        // will paint: the same colours, and the very pixels of the file for the window system.
        EXPECT_EQ(got.convertToFormat(want.format()), want);
        const QString file = QStringLiteral(":/icons/pll-panel-%1.png").arg(size);
        if (QFile::exists(file)) {
            EXPECT_EQ(got, QImage(file));
        }
        EXPECT_EQ(lazy.actualSize(QSize(size, size)), atOnce.actualSize(QSize(size, size)));
    }
    // Painted into a box, as a window manager's task list would show it.
    QImage boxWant(40, 40, QImage::Format_ARGB32_Premultiplied), boxGot = boxWant;
    boxWant.fill(Qt::transparent);
    boxGot.fill(Qt::transparent);
    {
        QPainter w(&boxWant), g(&boxGot);
        atOnce.paint(&w, QRect(4, 4, 32, 32));
        lazy.paint(&g, QRect(4, 4, 32, 32));
    }
    EXPECT_EQ(boxGot, boxWant);
}

/// The window on the simulated board with the desktop's icon theme as `theme` (a folder of themes) and
/// `name` say; it is shown and left to paint once.
class ThemedWindow {
  public:
    ThemedWindow(const QString& folder, const QString& name)
        : paths_(QIcon::themeSearchPaths()), theme_(QIcon::themeName()) {
        QIcon::setThemeSearchPaths({folder});
        QIcon::setThemeName(name);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);  // the first paint, and what it queued
    }
    ~ThemedWindow() {
        QIcon::setThemeSearchPaths(paths_);
        QIcon::setThemeName(theme_);
    }
    ThemedWindow(const ThemedWindow&) = delete;
    ThemedWindow& operator=(const ThemedWindow&) = delete;

    QImage icon16() const { return window.windowIcon().pixmap(QSize(16, 16), 1.0).toImage(); }

  private:
    QStringList paths_;
    QString theme_;
    boardlink::SimulatedBoard board;
    boardlink::RecordingMessageSink messages;
    boardlink::RecordingProgramEnd programEnd;
    boardlink::BoardLink link{board, messages, programEnd};

  public:
    app::FrmMain window{link, messages};
};

TEST(WindowIcon, TheDesktopThemesIconOnceShownElseTheBuiltInOne) {
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    const QString folder = themes.path() + "/pll-test-theme";
    ASSERT_TRUE(QDir().mkpath(folder + "/16x16/apps"));
    {
        QFile index(folder + "/index.theme");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write(
            "[Icon Theme]\nName=pll-test-theme\nDirectories=16x16/apps\n\n"
            "[16x16/apps]\nSize=16\nType=Fixed\n");
    }
    QImage own(16, 16, QImage::Format_ARGB32);
    own.fill(QColor(200, 30, 120));
    ASSERT_TRUE(own.save(folder + "/16x16/apps/pll-panel.png"));
    const QImage builtIn = app::builtInIconSet().pixmap(QSize(16, 16), 1.0).toImage();
    ASSERT_NE(builtIn.pixelColor(8, 8), QColor(200, 30, 120));

    {
        ThemedWindow themed(themes.path(), "pll-test-theme");
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return themed.icon16().pixelColor(8, 8) == QColor(200, 30, 120); }));
    }
    {
        // A theme without the program's icon: the built-in one stays.
        ThemedWindow plain(themes.path() + "/none", "no-such-theme");
        EXPECT_EQ(plain.icon16(), builtIn);
    }
}

/// Where Qt's theme look-up may find the program's icon, and where it cannot: only there is it made.
TEST(WindowIcon, ThemeLookedUpOnlyWhereSomeThemeHoldsTheIcon) {
    struct Case {
        const char* what;
        std::vector<const char*> files;  // under the scratch folder
        bool mayHave;
    };
    const std::vector<Case> cases{
        {"no theme holds it", {"icons/hicolor/48x48/apps/other.png", "icons/Adwaita/index.theme"}, false},
        {"a theme's size/context directory", {"icons/mytheme/48x48/apps/pll-panel.png"}, true},
        {"a theme's context/size directory", {"icons/breeze/apps/48/pll-panel.svg"}, true},
        {"a directory one level deep", {"icons/flat/apps/pll-panel.png"}, true},
        {"the name without its dash part", {"icons/mytheme/32x32/apps/pll.png"}, true},
        {"an unthemed picture", {"pixmaps/pll-panel.xpm"}, true},
        {"only what the package installed",
         {"usr/share/icons/hicolor/48x48/apps/pll-panel.png",
          "usr/share/icons/hicolor/256x256/apps/pll-panel.png",
          "usr/share/icons/hicolor/scalable/apps/pll-panel.svg"},
         false},
        {"the package's and the user's own copy",
         {"usr/share/icons/hicolor/48x48/apps/pll-panel.png", "icons/hicolor/48x48/apps/pll-panel.png"},
         true},
        {"a size the package does not install, in its folder",
         {"usr/share/icons/hicolor/40x40/apps/pll-panel.png"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        const QString root = scratch.path();
        for (const char* file : c.files) {
            const QString path = root + u'/' + QLatin1String(file);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            QFile picture(path);
            ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        }
        const QStringList themeFolders{root + "/icons", root + "/usr/share/icons/", root + "/absent"};
        const QStringList fallbackFolders{root + "/pixmaps", root + "/absent"};
        EXPECT_EQ(app::themeMayHaveIcon(themeFolders, fallbackFolders, root + "/usr/bin/.."), c.mayHave);
    }
}

}  // namespace
