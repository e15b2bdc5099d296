#include "panel/picture_pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace panel {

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

constexpr Argb rgb(int r, int g, int b) {
    return 0xFF000000u | static_cast<Argb>(r) << 16 | static_cast<Argb>(g) << 8 | static_cast<Argb>(b);
}

/// `colour` laid over `under` with `coverage` (0..1) of it showing; both may carry alpha.
Argb over(Argb under, Argb colour, double coverage) {
    if (coverage <= 0) return under;
    const double a = coverage * ((colour >> 24) / 255.0);
    const double ua = (under >> 24) / 255.0;
    const double outA = a + ua * (1 - a);
    if (outA <= 0) return 0;
    auto channel = [&](int shift) {
        const double c = ((colour >> shift) & 0xFF) * a + ((under >> shift) & 0xFF) * ua * (1 - a);
        return static_cast<Argb>(std::lround(c / outA)) << shift;
    };
    return static_cast<Argb>(std::lround(outA * 255)) << 24 | channel(16) | channel(8) | channel(0);
}

/// The share of a pixel's 4 x 4 sample points that `inside` takes in.
template <class Inside>
double coverage(int x, int y, Inside inside) {
    int hits = 0;
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
    }
    return hits / 16.0;
}

double distanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

constexpr int kStreak = 48;  // length of the horizontal smear, pixels
constexpr int kLanes = 8;    // pixels a loop below works on at once

/// The random bits of `count` texture pixels of one row (`row` is the row's number times 0x85EBCA6B)
/// from column `x` on, without wrapping, rounded up to whole lanes (`out` has room for them): a loop
/// with a fixed inner count and nothing to branch on, so the compiler makes it work on several pixels
/// at once.
void rowBits(std::uint32_t row, int x, int count, std::uint32_t* out) {
    for (int i = 0; i < count; i += kLanes) {
        for (int j = 0; j < kLanes; ++j) {
            out[i + j] = mix(row ^ static_cast<std::uint32_t>(x + i + j) * 0xC2B2AE35u);
        }
    }
}

/// Calls `row(y, pixels, count)` for each row of the texture's part (clipped to the texture; `y` from 0)
/// with its `count` pixels, as colours (Argb) or as shades (one byte): the one making of the texture,
/// for both.
template <class Pixel, class Row>
void metalRows(int left, int top, int width, int height, Row&& row) {
    constexpr int kBase = 218;  // light grey
    left = std::clamp(left, 0, kTextureWidth);
    top = std::clamp(top, 0, kTextureHeight);
    const int right = std::clamp(left + std::max(width, 0), left, kTextureWidth);
    const int bottom = std::clamp(top + std::max(height, 0), top, kTextureHeight);
    width = right - left;
    if (width == 0) return;

    // Each pixel's bits give its coarse grain (high half) and its fine noise (low half). A pixel's
    // streak is the mean grain of the kStreak pixels from it on along the row, wrapping round the
    // texture's width; so a row of the part needs the grain of kStreak pixels beyond its end.
    constexpr int kRoom = kTextureWidth + kStreak + 2 * kLanes;
    alignas(32) std::array<std::uint32_t, kRoom> bits{};
    alignas(32) std::array<std::int16_t, kRoom> grain{};
    alignas(32) std::array<std::int16_t, kRoom + 1> upTo{};  // the sum of the grains before each column
    alignas(32) std::array<std::int16_t, kRoom> streaks{};   // each pixel's sum of kStreak grains
    alignas(32) std::array<Pixel, kRoom> pixels{};
    const int columns = width + kStreak;
    for (int y = top; y < bottom; ++y) {
        const std::uint32_t rowKey = static_cast<std::uint32_t>(y) * 0x85EBCA6Bu;
        // At most two runs: from the part's left edge to the texture's right edge, then from column 0.
        for (int done = 0, x = left; done < columns; x = 0) {
            const int run = std::min(columns - done, kTextureWidth - x);
            rowBits(rowKey, x, run, bits.data() + done);
            done += run;
        }
        for (int i = 0; i < columns; i += kLanes) {
            for (int j = 0; j < kLanes; ++j) {
                grain[i + j] = static_cast<std::int16_t>(spread(bits[i + j] >> 16, 40));
            }
        }
        // The sums of grain up to each column are the one step that goes pixel by pixel; a pixel's streak
        // is the difference of two of them, and the rest goes by lanes. The sums may wrap round 16 bits
        // on a long row; a difference of two, at most 48 x 40 in size, still comes out exact.
        for (int i = 0; i < columns; ++i) upTo[i + 1] = static_cast<std::int16_t>(upTo[i] + grain[i]);
        for (int i = 0; i < width; i += kLanes) {
            for (int j = 0; j < kLanes; ++j) {
                streaks[i + j] = static_cast<std::int16_t>(upTo[i + j + kStreak] - upTo[i + j]);
            }
        }
        const int shade = kBase + spread(mix(static_cast<std::uint32_t>(y) ^ 0x5712u) >> 16, 4);
        for (int i = 0; i < width; i += kLanes) {
            for (int j = 0; j < kLanes; ++j) {
                const int fine = spread(bits[i + j] & 0xFFFFu, 3);
                const int g = std::clamp(shade + streaks[i + j] / kStreak + fine, 0, 255);
                if constexpr (std::is_same_v<Pixel, Argb>) {
                    pixels[i + j] = brushedMetalColour(static_cast<std::uint8_t>(g));
                } else {
                    pixels[i + j] = static_cast<Pixel>(g);
                }
            }
        }
        row(y - top, pixels.data(), width);
    }
}

}  // namespace

void brushedMetalPart(int left, int top, int width, int height, Argb* out, int stride) {
    metalRows<Argb>(left, top, width, height, [out, stride](int y, const Argb* colours, int count) {
        std::copy_n(colours, count, out + static_cast<std::ptrdiff_t>(y) * stride);
    });
}

void brushedMetalShades(int left, int top, int width, int height, std::uint8_t* out, int stride) {
    metalRows<std::uint8_t>(left, top, width, height,
                            [out, stride](int y, const std::uint8_t* shades, int count) {
                                std::copy_n(shades, count, out + static_cast<std::ptrdiff_t>(y) * stride);
                            });
}

void brushedMetalColours(const std::uint8_t* __restrict shades, Argb* __restrict out, int count) {
    // Sixteen at a time: the compiler turns a run of known length between buffers that do not overlap
    // into vector instructions at the build's usual optimisation, under half the instructions of one
    // pixel after another. The window's first paint turns a quarter of a million shades into colours.
    constexpr int kRun = 16;
    int i = 0;
    for (; i + kRun <= count; i += kRun) {
        for (int j = 0; j < kRun; ++j) out[i + j] = brushedMetalColour(shades[i + j]);
    }
    for (; i < count; ++i) out[i] = brushedMetalColour(shades[i]);
}

Pixels brushedMetal(int width, int height) {
    width = std::clamp(width, 0, kTextureWidth);
    height = std::clamp(height, 0, kTextureHeight);
    Pixels image{width, height, std::vector<Argb>(static_cast<std::size_t>(width) * height)};
    brushedMetalPart(0, 0, width, height, image.argb.data(), width);
    return image;
}

Pixels appIcon() {
    constexpr int kSize = 16;
    Pixels image{kSize, kSize, std::vector<Argb>(kSize * kSize, 0)};
    // One period of the synthesizer's output across the package.
    std::array<std::array<double, 2>, 21> wave{};
    for (int i = 0; i <= 20; ++i) {
        wave[i] = {3.5 + 9.0 * i / 20.0, 8.0 - 3.5 * std::sin(2 * std::numbers::pi * i / 20.0)};
    }
    auto pin = [](double x, double y) {
        const bool row = y >= 3 && std::fmod(y - 3, 3.0) < 1 && y < 13;
        return row && (x < 2 || x >= 14);
    };
    auto body = [](double x, double y) {
        // A 12 x 14 package from (2, 1) with corners rounded to 2 pixels.
        const double cx = std::clamp(x, 4.0, 12.0), cy = std::clamp(y, 3.0, 13.0);
        return x >= 2 && x <= 14 && y >= 1 && y <= 15 && std::hypot(x - cx, y - cy) <= 2;
    };
    auto sine = [&wave](double x, double y) {
        for (std::size_t i = 1; i < wave.size(); ++i) {
            if (distanceToSegment(x, y, wave[i - 1][0], wave[i - 1][1], wave[i][0], wave[i][1]) <= 0.7)
                return true;
        }
        return false;
    };
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            Argb& p = image.argb[static_cast<std::size_t>(y) * kSize + x];
            p = over(p, rgb(160, 160, 160), coverage(x, y, pin));
            p = over(p, rgb(40, 60, 110), coverage(x, y, body));
            p = over(p, rgb(130, 255, 130), coverage(x, y, sine));
        }
    }
    return image;
}

}  // namespace panel
