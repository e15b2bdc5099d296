#include "app/qt/pictures.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <array>
#include <map>

#include "app/qt/panel.h"
#include "panel/picture_pixels.h"

namespace app {

namespace {

/// The pixels the faces share, in an image of Qt's own (a copy: the pixels go when this returns).
QImage fromPixels(const panel::Pixels& pixels, QImage::Format format) {
    QImage image(pixels.width, pixels.height, format);
    for (int y = 0; y < pixels.height; ++y) {
        std::copy_n(pixels.argb.data() + static_cast<std::size_t>(y) * pixels.width, pixels.width,
                    reinterpret_cast<QRgb*>(image.scanLine(y)));
    }
    return image;
}

// The texture is 900 x 1080, but the window never grows, so only the part its client area shows is
// made: about a quarter of the pixels, which keeps the picture off the start-up time and memory.
QImage makeBrushedMetal() {
    return fromPixels(panel::brushedMetal(px(kClientWidth), px(kClientHeight)), QImage::Format_RGB32);
}

QImage makePinout(qreal devicePixelRatio) {
    constexpr int kWidth = 108, kHeight = 242;
    constexpr int kTop = 6, kRowHeight = 19;
    constexpr int kRows = static_cast<int>(panel::kPinout.size());

    // The painter draws in the picture's own pixels; the image has the device's.
    QImage image(QSize(kWidth, kHeight) * devicePixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(QColor(212, 212, 208));
    QPainter p(&image);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(0, 0, kWidth - 1, kHeight - 1);

    const int left = 6, right = kWidth - 7, middle = kWidth / 2;
    const int bottom = kTop + kRows * kRowHeight;
    p.setPen(QColor(60, 60, 60));
    p.drawRect(left, kTop, right - left, bottom - kTop);
    p.drawLine(middle, kTop, middle, bottom);
    for (int r = 1; r < kRows; ++r) p.drawLine(left, kTop + r * kRowHeight, right, kTop + r * kRowHeight);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < 2; ++c) {
            const QRect cell(c == 0 ? left : middle, kTop + r * kRowHeight, middle - left, kRowHeight);
            p.drawText(cell, Qt::AlignCenter,
                       QString::fromLatin1(panel::kPinout[r][c].data(),
                                           static_cast<qsizetype>(panel::kPinout[r][c].size())));
        }
    }

    // The key mark of pin 1, below the table at the lower left.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(QColor(250, 250, 250));
    p.drawEllipse(QPointF(14.5, kHeight - 18.5), 5, 5);
    return image;
}

}  // namespace

const QImage& brushedMetal() {
    static const QImage image = makeBrushedMetal();
    return image;
}

QIcon windowIconSet() {
    QIcon own;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        own.addFile(QStringLiteral(":/icons/pll-panel-%1.png").arg(size), QSize(size, size));
    }
    return QIcon::fromTheme(QStringLiteral("pll-panel"), own);
}

QImage pinoutPicture(qreal devicePixelRatio) {
    // One per ratio the screens have shown; the window draws it again when it moves to another.
    static std::map<qreal, QImage> made;
    auto it = made.find(devicePixelRatio);
    if (it == made.end()) it = made.emplace(devicePixelRatio, makePinout(devicePixelRatio)).first;
    return it->second;
}

}  // namespace app
