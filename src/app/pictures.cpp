#include "app/pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "app/panel.h"

namespace app {

namespace {

// A well-mixed 32-bit hash: the texture is a pure function of its pixel coordinates, so any part of
// it can be made on its own and comes out exactly as in the whole picture, on every machine.
constexpr std::uint32_t mix(std::uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

/// 16 random bits scaled to -amplitude..amplitude, without a division.
constexpr int spread(std::uint32_t bits16, int amplitude) {
    return static_cast<int>((bits16 * static_cast<std::uint32_t>(2 * amplitude + 1)) >> 16) - amplitude;
}

/// The random bits of one texture pixel.
constexpr std::uint32_t pixelBits(int x, int y) {
    return mix(static_cast<std::uint32_t>(y) * 0x85EBCA6Bu ^ static_cast<std::uint32_t>(x) * 0xC2B2AE35u);
}

// The texture is 900 x 1080, but the window never grows, so only the part its client area shows is
// made: about a quarter of the pixels, which keeps the picture off the start-up time and memory.
QImage makeBrushedMetal() {
    constexpr int kTextureWidth = 900, kTextureHeight = 1080;
    constexpr int kBase = 218;   // light grey
    constexpr int kStreak = 48;  // length of the horizontal smear, pixels
    const int width = std::min(kTextureWidth, px(kClientWidth));
    const int height = std::min(kTextureHeight, px(kClientHeight));
    const int bitsCount = std::min(kTextureWidth, width + kStreak);

    QImage image(width, height, QImage::Format_RGB32);
    std::array<std::uint32_t, kTextureWidth> bits{};
    for (int y = 0; y < height; ++y) {
        // Each pixel's bits give its coarse grain (high half) and its fine noise (low half).
        for (int x = 0; x < bitsCount; ++x) bits[x] = pixelBits(x, y);
        auto grain = [&bits](int x) { return spread(bits[x] >> 16, 40); };
        // A running mean of the grain along the row (wrapping round the texture's width) turns it into streaks.
        int sum = 0;
        for (int i = 0; i < kStreak; ++i) sum += grain(i);
        const int rowShade = spread(mix(static_cast<std::uint32_t>(y) ^ 0x5712u) >> 16, 4);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int streak = sum / kStreak;
            int ahead = x + kStreak;
            if (ahead >= kTextureWidth) ahead -= kTextureWidth;
            sum += grain(ahead) - grain(x);
            const int fine = spread(bits[x] & 0xFFFFu, 3);
            const int g = std::clamp(kBase + rowShade + streak + fine, 0, 255);
            line[x] = qRgb(g, g, std::min(255, g + 3));  // a hint of blue, as polished steel has
        }
    }
    return image;
}

QImage makeIcon() {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Pins on both long sides of the package.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 160, 160));
    for (int i = 0; i < 4; ++i) {
        p.drawRect(0, 3 + 3 * i, 2, 1);
        p.drawRect(14, 3 + 3 * i, 2, 1);
    }
    p.setBrush(QColor(40, 60, 110));
    p.drawRoundedRect(QRectF(2, 1, 12, 14), 2, 2);
    // The synthesizer's output: one period of a sine across the package.
    QPainterPath wave;
    for (int i = 0; i <= 20; ++i) {
        const double x = 3.5 + 9.0 * i / 20.0;
        const double y = 8.0 - 3.5 * std::sin(2 * std::numbers::pi * i / 20.0);
        if (i == 0) {
            wave.moveTo(x, y);
        } else {
            wave.lineTo(x, y);
        }
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(130, 255, 130), 1.4));
    p.drawPath(wave);
    return image;
}

QImage makePinout() {
    constexpr int kWidth = 108, kHeight = 242;
    constexpr int kTop = 6, kRowHeight = 19, kRows = 10;
    static constexpr std::array<std::array<const char*, 2>, kRows> kPins{{
        {"GND", "GND"},
        {"-", "DIRECT"},
        {"PWDn", "KR0"},
        {"KR1", "PRENM0"},
        {"PRENM1", "INT8"},
        {"INT7", "INT6"},
        {"INT5", "INT4"},
        {"INT3", "INT2"},
        {"INT1", "INT0"},
        {"GND", "GND"},
    }};

    QImage image(kWidth, kHeight, QImage::Format_RGB32);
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
            p.drawText(cell, Qt::AlignCenter, QString::fromLatin1(kPins[r][c]));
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

const QImage& appIcon() {
    static const QImage image = makeIcon();
    return image;
}

const QImage& pinoutPicture() {
    static const QImage image = makePinout();
    return image;
}

}  // namespace app
