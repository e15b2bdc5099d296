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
/// The program's icon in every size the package installs (16 to 256 pixels): the desktop's icon theme's
/// where it has one by the program's name, else the same files built into the program.
QIcon windowIconSet();
/// The icon files built into the program as one icon, read from the files only when a picture of it is
/// first asked for.
QIcon builtInIconSet();
/// Image1, 108 x 242 pixels: the DIRECT connector's pin-out (two columns, ten rows) and its key mark,
/// drawn at `devicePixelRatio` device pixels to the pixel, so that its text is as sharp as the captions.
QImage pinoutPicture(qreal devicePixelRatio);

}  // namespace app
