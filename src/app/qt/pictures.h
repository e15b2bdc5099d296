#pragma once
// The window's pictures: the background and the pin-out drawn by our own code, the same on every run and
// every machine; the icon from the icon set the package installs.
#include <QIcon>
#include <QImage>

class QPainter;
class QRect;
class QSize;

namespace app {

/// Light brushed metal with fine horizontal streaks, drawn from the window's top-left corner: the part
/// of the 900 x 1080 texture inside `area` of a client area of `size` (433 x 617 pixels). Made afresh
/// for the part each paint covers, a few rows at a time, rather than kept as a picture.
void drawBrushedMetal(QPainter& painter, const QRect& area, const QSize& size);
/// The program's icon in every size the package installs (16 to 256 pixels), from the files built into
/// the program, each read only when a picture of that size is first asked for.
QIcon builtInIconSet();
/// The desktop's icon theme's icon by the program's name; a null icon where the theme has none. Looking
/// it up reads the theme's index files: a sixth of the instructions of the window's start under X.
QIcon themeIcon();
/// Image1, 108 x 242 pixels: the DIRECT connector's pin-out (two columns, ten rows) and its key mark,
/// drawn at `devicePixelRatio` device pixels to the pixel, so that its text is as sharp as the captions.
QImage pinoutPicture(qreal devicePixelRatio);

}  // namespace app
