/*
 * Connects a settled marker, taken from the environment, to the running application. An
 * application-wide event filter reports each spontaneous mouse-button or key release to the
 * marker. The event dispatcher's aboutToBlock signal reports each idle moment together with the
 * panel logic's pressRunning state.
 */
#include "app/qt/settled_watch.h"

#include <QAbstractEventDispatcher>
#include <QEvent>

#include "panel/settled_marker.h"

namespace app {

namespace {

// Parented to the application, so it lives as long as the application does; it holds a reference
// to the logic, which must outlive it.
class SettledWatch final : public QObject {
  public:
    SettledWatch(panel::SettledMarker marker, const panel::PanelLogic& logic, QObject* parent)
        : QObject(parent), marker_(std::move(marker)), logic_(logic) {}

    void idle() { marker_.idle(logic_.pressRunning()); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window system's event reaches the top-level window first, once; the widgets get it after.
        if (event->spontaneous() && watched->isWindowType() &&
            (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease)) {
            marker_.inputTaken();
        }
        // False lets every event go on to its target: the filter only observes.
        return false;
    }

  private:
    panel::SettledMarker marker_;
    const panel::PanelLogic& logic_;
};

}  // namespace

void watchSettled(QApplication& application, const panel::PanelLogic& logic) {
    std::optional<panel::SettledMarker> marker = panel::SettledMarker::fromEnvironment();
    if (!marker) return;
    auto* watch = new SettledWatch(std::move(*marker), logic, &application);
    application.installEventFilter(watch);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, watch,
                     [watch] { watch->idle(); });
}

}  // namespace app
