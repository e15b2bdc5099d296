#include "app/pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "app/control_table.h"

namespace app {

namespace {

// The window never grows, so only the top-left part of the 900 x 1080 texture is ever seen: that part
// alone is made and kept, about a quarter of the pixels, which was a fifth of the start-up time and
// most of the memory the window needs. The generator jumps over the values of the unseen pixels, so
// every pixel made is exactly the one the whole texture has there.
QImage makeBrushedMetal() {
    constexpr int kTextureWidth = 900, kTextureHeight = 1080;
    constexpr int kBase = 218;   // light grey
    constexpr int kStreak = 48;  // length of the horizontal smear, pixels
    const int width = std::min(kTextureWidth, px(kClientWidth));
    const int height = std::min(kTextureHeight, px(kClientHeight));
    // The smear at x reads the grain up to x + kStreak - 1, plus one more when the running mean moves on.
    const int rawCount = std::min(kTextureWidth, width + kStreak);

    // minstd_rand is fully specified by the standard, so the texture is the same everywhere;
    // the distributions are not, hence the plain arithmetic on the engine's output.
    std::minstd_rand rng(5712);
    std::uint64_t state = 5712;  // the engine's state is the value it last returned
    auto noise = [&rng, &state](int amplitude) {
        state = rng();
        return static_cast<int>(state % static_cast<unsigned>(2 * amplitude + 1)) - amplitude;
    };
    // n steps of the multiplicative generator at once: the state times multiplier^n, modulo the modulus.
    constexpr std::uint64_t kModulus = std::minstd_rand::modulus;
    auto stepFactor = [](int n) {
        std::uint64_t factor = 1, power = std::minstd_rand::multiplier;
        for (unsigned k = static_cast<unsigned>(n); k != 0; k >>= 1) {
            if (k & 1) factor = factor * power % kModulus;
            power = power * power % kModulus;
        }
        return factor;
    };
    const std::uint64_t skipRaw = stepFactor(kTextureWidth - rawCount);
    const std::uint64_t skipFine = stepFactor(kTextureWidth - width);
    auto skip = [&rng, &state](std::uint64_t factor) {
        state = state * factor % kModulus;
        rng.seed(static_cast<std::minstd_rand::result_type>(state));
    };

    QImage image(width, height, QImage::Format_RGB32);
    std::vector<int> raw(kTextureWidth);
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < rawCount; ++i) raw[i] = noise(40);
        skip(skipRaw);
        // A running mean along the row (wrapping round) turns the grain into streaks.
        int sum = 0;
        for (int i = 0; i < kStreak; ++i) sum += raw[i];
        const int rowShade = noise(4);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int streak = sum / kStreak;
            sum += raw[(x + kStreak) % kTextureWidth] - raw[x];
            const int fine = noise(3);
            const int g = std::clamp(kBase + rowShade + streak + fine, 0, 255);
            line[x] = qRgb(g, g, std::min(255, g + 3));  // a hint of blue, as polished steel has
        }
        skip(skipFine);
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
