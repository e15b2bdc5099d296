#pragma once
// What the two start-up programs share, so that they differ only in the window they build: the
// QApplication setup of pll-panel (the platform from QT_QPA_PLATFORM as usual; the floor in Fusion, the
// full window in pll-panel's own style on it) and the end of the run as soon as the window has been
// painted once.
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace startupbench {

/// Fusion, the style the floor window has: pll-panel's own (app::programStyle, which startup_full sets)
/// is Fusion with the window's lists' narrower drop-down button.
inline void useFusion() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

/// Tells the driver the moment the window has been shown: CLOCK_MONOTONIC in nanoseconds, as a line on
/// the file descriptor STARTUP_BENCH_FD names (none when run by hand).
inline void reportShown() {
    const char* fd = std::getenv("STARTUP_BENCH_FD");
    if (!fd) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%lld\n",
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    // A line that does not get through shows in the driver as a run without a time.
    if (n > 0 && write(std::atoi(fd), line, static_cast<std::size_t>(n)) != n)
        std::fputs("no report\n", stderr);
}

/// Reports the moment the watched window, or any widget inside it, has had its first paint event (a
/// window whose children cover it whole, a scroll area over its client area, never gets one of its
/// own), and ends the event loop once the program has nothing more to do: what a window leaves until
/// after its first paint (its icon, say) is still done, and counts in the process's memory. The report
/// is queued, so the whole first repaint (every child of the window) and its flush to the screen
/// finish before it.
class QuitAfterFirstPaint final : public QObject {
  public:
    explicit QuitAfterFirstPaint(const QWidget& window) : window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_ && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &window_) {
            painted_ = true;
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    reportShown();
                    // The event loop is about to wait: nothing is queued any more.
                    QObject::connect(QAbstractEventDispatcher::instance(),
                                     &QAbstractEventDispatcher::aboutToBlock, qApp,
                                     [] { QCoreApplication::quit(); });
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
    bool painted() const { return painted_; }

  private:
    const QWidget& window_;
    bool painted_ = false;
};

/// Shows `window` and runs the event loop until its first paint and what follows it. Returns 0, or 3 when
/// nothing was painted within 20 s (no display, a window that never gets exposed): the driver then reports
/// the run as failed instead of waiting for ever.
inline int runUntilFirstPaint(QWidget& window) {
    QuitAfterFirstPaint watcher(window);
    qApp->installEventFilter(&watcher);
    QTimer::singleShot(20000, qApp, [] {
        std::fputs("no paint within 20 s\n", stderr);
        QCoreApplication::exit(3);
    });
    window.show();
    const int code = QApplication::exec();
    return code == 0 && watcher.painted() ? 0 : (code != 0 ? code : 3);
}

}  // namespace startupbench
