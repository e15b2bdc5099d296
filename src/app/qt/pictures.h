#pragma once
// The window's pictures: the background and the pin-out drawn by our own code, the same on every run and
// every machine; the icon from the icon set the package installs.
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QStringList>
#include <cstdint>
#include <future>
#include <vector>

class QPainter;
class QRect;
class QSize;

namespace app {

/// Light brushed metal with fine horizontal streaks, drawn from the window's top-left corner: the part
/// of the 900 x 1080 texture inside `area` of a client area of `size` (433 x 617 pixels). Made afresh
/// for the part each paint covers, a few rows at a time, rather than kept as a picture.
/// With `ahead` (made for that size) the shades come from it instead.
class TextureMadeAhead;
void drawBrushedMetal(QPainter& painter, const QRect& area, const QSize& size,
                      TextureMadeAhead* ahead = nullptr);

/// The texture's shades for a whole client area, made on a thread of their own: started as the window
/// begins making its controls, they are made (or nearly) by its first paint, which then only turns them
/// into colours. A byte a pixel (260 KiB for the window), kept until `drop`.
class TextureMadeAhead {
  public:
    explicit TextureMadeAhead(QSize size);
    TextureMadeAhead(const TextureMadeAhead&) = delete;
    TextureMadeAhead& operator=(const TextureMadeAhead&) = delete;

    QSize size() const { return size_; }
    /// The shades row by row, `size().width()` a row, once made (waiting for them if need be); empty
    /// once dropped.
    const std::vector<std::uint8_t>& shades();
    void drop();

  private:
    QSize size_;
    std::future<std::vector<std::uint8_t>> making_;
    std::vector<std::uint8_t> shades_;
};
/// The program's icon in every size the package installs (16 to 256 pixels), from the files built into
/// the program, each read when a picture of that size is asked for.
QIcon builtInIconSet();
/// The desktop's icon theme's icon by the program's name; a null icon where the theme has none. Qt's
/// look-up reads every theme's index file (hicolor's alone is 55 KB: a sixth of the instructions of
/// the window's start under X and nearly a megabyte of memory at its peak), so it is made only where
/// `themeMayHaveIcon` says a theme may hold the icon.
QIcon themeIcon();
/// Whether a theme under `themeFolders` (or an unthemed folder of `fallbackFolders`) holds a picture
/// that Qt's look-up of the program's icon could take, other than the ones the program's own package
/// installed under `installPrefix` (share/icons/hicolor), which are the built-in pictures. Looks for
/// the files only, a theme's directories one or two levels deep, without reading any index.
bool themeMayHaveIcon(const QStringList& themeFolders, const QStringList& fallbackFolders,
                      const QString& installPrefix);
/// Image1, 108 x 242 pixels: the DIRECT connector's pin-out (two columns, ten rows) and its key mark,
/// drawn at `devicePixelRatio` device pixels to the pixel, so that its text is as sharp as the captions.
QImage pinoutPicture(qreal devicePixelRatio);

}  // namespace app
