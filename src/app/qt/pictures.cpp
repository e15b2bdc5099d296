#include "app/qt/pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <array>
#include <map>

#include "app/qt/panel.h"
#include "panel/picture_pixels.h"

namespace app {

namespace {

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

constexpr std::array kIconSizes{16, 24, 32, 48, 64, 128, 256};

/// The icon files built into the program, read only when a picture of the icon is first asked for: a
/// platform that never shows the icon (offscreen) never has the seven pictures decoded. From then on
/// it answers exactly as an icon made of the same files.
class BuiltInIconEngine final : public QIconEngine {
  public:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // The window system asks for each size the icon has once, and copies it: that size's file
        // alone, read afresh and not kept, so that a picture no one asks for is never decoded and the
        // seven are never held at once.
        if (isFileSize(size, mode, state)) return readFile(size.width());
        return files().pixmap(size, 1.0, mode, state);
    }
    // As Qt's own engine for files paints and sizes: the picture for the device's pixels, and the
    // size of the picture it would give.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const QPaintDevice* device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // A file's own size is known without decoding it, now that no picture is kept.
        if (isFileSize(size, mode, state)) return size;
        return pixmap(size, mode, state).size();
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        // The files are all of the normal, off state; what they hold is known without reading them.
        QList<QSize> sizes;
        if (mode != QIcon::Normal || state != QIcon::Off) return sizes;
        for (int size : kIconSizes) sizes << QSize(size, size);
        return sizes;
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("pll-panel built-in"); }
    QIconEngine* clone() const override { return new BuiltInIconEngine(*this); }

  private:
    /// Whether one of the files holds exactly this picture: the normal, off state at a file's size.
    static bool isFileSize(const QSize& size, QIcon::Mode mode, QIcon::State state) {
        return mode == QIcon::Normal && state == QIcon::Off && size.width() == size.height() &&
               std::find(kIconSizes.begin(), kIconSizes.end(), size.width()) != kIconSizes.end();
    }
    static QString fileName(int size) { return QStringLiteral(":/icons/pll-panel-%1.png").arg(size); }
    /// A PNG of our own: read as one, so that no image format plugin is loaded to guess what it is. Its
    /// pixels stay as the file holds them (not premultiplied), as X takes them, with no second copy.
    static QPixmap readFile(int size) {
        QImageReader reader(fileName(size), "png");
        reader.setAutoDetectImageFormat(false);
        return QPixmap::fromImageReader(&reader, Qt::NoFormatConversion);
    }
    QIcon& files() {
        if (files_.isNull()) {
            for (int size : kIconSizes) files_.addFile(fileName(size), QSize(size, size));
        }
        return files_;
    }

    QIcon files_;
};

}  // namespace

TextureMadeAhead::TextureMadeAhead(QSize size)
    : size_(size.boundedTo(QSize(panel::kTextureWidth, panel::kTextureHeight)).expandedTo(QSize(0, 0))) {
    making_ = std::async(std::launch::async, [size = size_] {
        std::vector<std::uint8_t> shades(static_cast<std::size_t>(size.width()) * size.height());
        panel::brushedMetalShades(0, 0, size.width(), size.height(), shades.data(), size.width());
        return shades;
    });
}

const std::vector<std::uint8_t>& TextureMadeAhead::shades() {
    if (making_.valid()) shades_ = making_.get();
    return shades_;
}

void TextureMadeAhead::drop() {
    if (making_.valid()) making_.wait();
    making_ = {};
    shades_ = {};
}

void drawBrushedMetal(QPainter& painter, const QRect& area, const QSize& size, TextureMadeAhead* ahead) {
    // The window never grows, so only the part its client area shows is ever made, and only where a
    // paint needs it: no picture of the whole is kept, which keeps it off the start-up time and memory.
    // One pixel more on every side, inside the client area: where a screen's pixels are finer than the
    // layout's the texture is smoothed, and each pixel at a strip's edge then reads the same neighbours
    // as it would in the whole picture.
    const QRect client(QPoint(0, 0), size);
    const QRect part = area.adjusted(-1, -1, 1, 1) & client;
    if (part.isEmpty()) return;
    const std::vector<std::uint8_t>* made = nullptr;
    if (ahead && ahead->size() == size && !ahead->shades().empty()) made = &ahead->shades();
    constexpr int kRows = 32;
    QImage strip(part.width(), kRows + 2, QImage::Format_RGB32);
    auto* pixels = reinterpret_cast<panel::Argb*>(strip.bits());
    const int stride = static_cast<int>(strip.bytesPerLine() / sizeof(panel::Argb));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int top = area.top(); top <= area.bottom(); top += kRows) {
        const int rows = std::min(kRows, area.bottom() + 1 - top);
        const int from = std::max(part.top(), top - 1), to = std::min(part.bottom() + 1, top + rows + 1);
        if (made) {
            for (int y = from; y < to; ++y) {
                const std::uint8_t* shade =
                    made->data() + static_cast<std::ptrdiff_t>(y) * size.width() + part.left();
                panel::brushedMetalColours(shade, pixels + static_cast<std::ptrdiff_t>(y - from) * stride,
                                           part.width());
            }
        } else {
            panel::brushedMetalPart(part.left(), from, part.width(), to - from, pixels, stride);
        }
        painter.save();
        painter.setClipRect(QRect(part.left(), top, part.width(), rows), Qt::IntersectClip);
        painter.drawImage(QPoint(part.left(), from), strip, QRect(0, 0, part.width(), to - from));
        painter.restore();
    }
}

QIcon builtInIconSet() {
    return QIcon(new BuiltInIconEngine);
}

bool themeMayHaveIcon(const QStringList& themeFolders, const QStringList& fallbackFolders,
                      const QString& installPrefix) {
    // Qt takes a theme's picture from <folder>/<theme>/<directory>/<name>.svg or .png, a directory of
    // the theme's index being one or two levels deep in every theme we know, and tries the name without
    // its last dash part too; an unthemed one from <fallback folder>/<name>.png, .svg or .xpm.
    static const std::array<QLatin1String, 4> kThemed{QLatin1String("pll-panel.png"),
                                                      QLatin1String("pll-panel.svg"),
                                                      QLatin1String("pll.png"), QLatin1String("pll.svg")};
    static const std::array<QLatin1String, 3> kUnthemed{
        QLatin1String("pll-panel.png"), QLatin1String("pll-panel.svg"), QLatin1String("pll-panel.xpm")};
    // The pictures the program's own package installs are the built-in ones.
    QStringList own;
    const QString hicolor = QDir::cleanPath(installPrefix + QStringLiteral("/share/icons/hicolor"));
    for (int size : kIconSizes) own << hicolor + QStringLiteral("/%1x%1/apps/pll-panel.png").arg(size);
    own << hicolor + QStringLiteral("/scalable/apps/pll-panel.svg");

    const auto holdsPicture = [&own](const QString& folder, const auto& names) {
        const QString prefix = folder + u'/';
        for (const QLatin1String& name : names) {
            const QString path = prefix + name;
            if (QFileInfo::exists(path) && !own.contains(QDir::cleanPath(path))) return true;
        }
        return false;
    };
    const auto subfolders = [](const QString& folder) {
        QStringList paths;
        for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort))
            paths << folder + u'/' + name;
        return paths;
    };
    for (const QString& folder : fallbackFolders) {
        if (holdsPicture(folder, kUnthemed)) return true;
    }
    for (const QString& folder : themeFolders) {
        for (const QString& theme : subfolders(folder)) {
            for (const QString& first : subfolders(theme)) {
                if (holdsPicture(first, kThemed)) return true;
                for (const QString& second : subfolders(first)) {
                    if (holdsPicture(second, kThemed)) return true;
                }
            }
        }
    }
    return false;
}

QIcon themeIcon() {
    const QString name = QStringLiteral("pll-panel");
    // Qt's look-up parses every theme's index (hicolor's alone is 55 KB, a megabyte of memory at its
    // peak): only where some theme may hold the icon.
    if (!themeMayHaveIcon(QIcon::themeSearchPaths(), QIcon::fallbackSearchPaths(),
                          QCoreApplication::applicationDirPath() + QStringLiteral("/.."))) {
        return {};
    }
    return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : QIcon();
}

QImage pinoutPicture(qreal devicePixelRatio) {
    // One per ratio the screens have shown; the window draws it again when it moves to another.
    static std::map<qreal, QImage> made;
    auto it = made.find(devicePixelRatio);
    if (it == made.end()) it = made.emplace(devicePixelRatio, makePinout(devicePixelRatio)).first;
    return it->second;
}

}  // namespace app
