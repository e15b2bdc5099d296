#pragma once
// The window's three pictures, drawn by our own code so that the program ships no image files.
// Each is generated once; the same picture comes out on every run and every machine.
#include <QImage>

namespace app {

/// Light brushed metal with fine horizontal streaks, drawn from the window's top-left corner: the part of
/// the 900 x 1080 texture that the client area shows (433 x 617 pixels).
const QImage& brushedMetal();
/// The 16 x 16 application icon: a chip with a sine wave on it.
const QImage& appIcon();
/// Image1, 108 x 242 pixels: the DIRECT connector's pin-out (two columns, ten rows) and its key mark.
const QImage& pinoutPicture();

}  // namespace app
