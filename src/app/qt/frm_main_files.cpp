// The window's menu, its shortcuts and a dropped file: the logic's entries, shown where a window
// without a menu bar keeps them, so that no control of the layout moves.
#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QUrl>

#include "app/qt/frm_main.h"
#include "app/qt/qt_text.h"

namespace app {

namespace {

/// A menu text as Qt shows it: '&' marks a mnemonic there, so a text's own '&' is doubled.
QString menuText(const std::string& text) {
    return qs(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void addEntries(QMenu& menu, const std::vector<panel::MenuEntry>& entries, panel::PanelLogic& logic) {
    for (const panel::MenuEntry& e : entries) {
        if (!e.submenu.empty()) {
            QMenu* sub = menu.addMenu(menuText(e.text));
            addEntries(*sub, e.submenu, logic);
            continue;
        }
        QAction* action = menu.addAction(menuText(e.text));
        // Shown at the right; the window's own shortcut runs it, not the menu's.
        if (!e.shortcut.empty()) {
            action->setShortcut(QKeySequence(qs(e.shortcut)));
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        action->setEnabled(e.enabled && e.id != 0);
        if (e.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        const unsigned id = e.id;
        QObject::connect(action, &QAction::triggered, &menu, [&logic, id] { logic.menuChosen(id); });
    }
}

/// The one local file a drag carries, or an empty text.
QString draggedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

std::unique_ptr<QMenu> FrmMain::makeMenu() {
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("windowMenu"));
    addEntries(*menu, logic_.menu(), logic_);
    return menu;
}

void FrmMain::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu = makeMenu();
    menu->exec(event->globalPos());
    event->accept();
}

void FrmMain::bindShortcuts() {
    for (const panel::MenuEntry& e : panel::PanelLogic::commands()) {
        auto* shortcut = new QShortcut(QKeySequence(qs(e.shortcut)), this);
        shortcut->setContext(Qt::WindowShortcut);
        const unsigned id = e.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { logic_.menuChosen(id); });
    }
}

bool FrmMain::fileDragged(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget))) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QString file = draggedFile(drop->mimeData());
    // Anything else (a text dragged into a box) is the control's.
    if (file.isEmpty()) return false;
    drop->acceptProposedAction();
    if (type == QEvent::Drop) logic_.openFile(utf8(file));
    return true;
}

}  // namespace app
