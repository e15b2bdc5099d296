// The two directions between frmMain's widgets and its logic: what a user (or a test) does to a
// control reaches the logic as that control's event, and the logic's own changes reach the widgets
// through the PanelView below, unheard by the logic.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QWheelEvent>

#include "app/qt/frm_main.h"
#include "app/qt/qt_text.h"

namespace app {

void showListChoice(QComboBox* box, int index, const QString& text) {
    box->setCurrentIndex(index);
    box->setEditText(text);
    // Show a text too long for the field from its start, not scrolled to its end.
    box->lineEdit()->setCursorPosition(0);
}

class FrmMain::View final : public panel::PanelView {
  public:
    explicit View(FrmMain& window) : w_(window) {}

    void setText(std::string_view name, const std::string& text) override {
        Applying applying(w_);
        QWidget* c = w_.madeControl(name);
        if (!c) return;
        if (auto* box = qobject_cast<QLineEdit*>(c)) {
            box->setText(qs(text));
        } else if (auto* list = qobject_cast<QComboBox*>(c)) {
            list->setEditText(qs(text));
            list->lineEdit()->setCursorPosition(0);
        } else if (auto* button = qobject_cast<QAbstractButton*>(c)) {
            button->setText(qs(text));
        } else if (auto* label = qobject_cast<QLabel*>(c)) {
            label->setText(qs(text));
        }
        // A label's new caption renames the box it stands for; BtnPWR's caption is the chip's power.
        for (const ControlRow& row : controlTable()) {
            if (row.labelledBy == name) w_.describe(row.name);
        }
        w_.describe(name);
    }
    void setSelection(std::string_view name, int index) override {
        Applying applying(w_);
        if (auto* list = qobject_cast<QComboBox*>(w_.madeControl(name))) list->setCurrentIndex(index);
    }
    void setChecked(std::string_view name, bool checked) override {
        Applying applying(w_);
        if (auto* box = qobject_cast<QCheckBox*>(w_.madeControl(name))) box->setChecked(checked);
    }
    void setVisible(std::string_view name, bool visible) override {
        Applying applying(w_);
        if (QWidget* c = w_.madeControl(name)) c->setVisible(visible);
        w_.placeFocusMark();
    }
    void setPosition(std::string_view name, const TwipsRect& rect) override {
        if (QWidget* c = w_.madeControl(name)) c->move(px(rect.left), px(rect.top));
        w_.placeFocusMark();
    }
    void setEnabled(std::string_view name, bool enabled) override {
        Applying applying(w_);
        if (QWidget* c = w_.madeControl(name)) c->setEnabled(enabled);
    }
    void setBackColor(std::string_view name, VbColor color) override {
        if (auto* button = qobject_cast<CaptionButton*>(w_.madeControl(name))) button->setBackColor(color);
        w_.describe(name);
    }
    void setFocus(std::string_view name) override {
        // Text an input method is still composing in the control that loses the keyboard is the user's:
        // it is committed first, and what it commits (now, or as the control loses the keyboard) reaches
        // the logic, so the box never shows a text the next press does not send.
        QGuiApplication::inputMethod()->commit();
        w_.control(name)->setFocus(w_.tabBackward_ ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        w_.placeFocusMark();
    }
    void setLine(std::string_view, const panel::LineState&) override { w_.update(); }
    void setStatus(const std::string& text) override {
        w_.status_->setReport(qs(text));
        // Told to screen readers as the status bar's news, even when the same report comes again.
        QAccessibleEvent news(w_.status_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&news);
    }
    void setBusy(bool busy) override {
        if (busy) {
            w_.setCursor(Qt::BusyCursor);
        } else {
            w_.unsetCursor();
        }
    }
    void quit() override {
        // Closing runs the logic's unload step again, which has already run and does nothing.
        w_.close();
        QCoreApplication::quit();
    }
    void setTitle(const std::string& title) override { w_.setWindowTitle(qs(title)); }
    char decimalSeparator() const override {
        // The user's locale decides how numbers are written back; reading takes either.
        return QLocale().decimalPoint() == QStringLiteral(",") ? ',' : '.';
    }

  private:
    /// Marks the logic's own change, so the widgets' signals that it raises are not passed back.
    class Applying {
      public:
        explicit Applying(FrmMain& w) : w_(w), was_(w.applying_) { w_.applying_ = true; }
        ~Applying() { w_.applying_ = was_; }
        Applying(const Applying&) = delete;
        Applying& operator=(const Applying&) = delete;

      private:
        FrmMain& w_;
        bool was_;
    };

    FrmMain& w_;
};

FrmMain::~FrmMain() {
    // From here on the window's accessible interfaces answer nothing.
    tearingDown_ = true;
    // Nothing the widgets or the application say on the way out may reach the logic.
    disconnect(qApp, nullptr, this, nullptr);
    qApp->removeEventFilter(this);
    for (const auto& [name, widget] : widgets_) widget->disconnect(this);
    logic_.setView(nullptr);
    logic_.setFileDialogs(nullptr);
    // The controls go now, while the window's members are whole, rather than after them as QWidget
    // deletes its children: whatever asks on their way out meets a whole window.
    widgets_.clear();
    focusMark_ = nullptr;
    status_ = nullptr;
    client_ = nullptr;
    delete scroll_;
    scroll_ = nullptr;
}

void FrmMain::runRequestsOnWorker() {
    // Called on the worker; the window lives on the UI thread, so the call waits in its event queue.
    // Once the window is gone, Qt drops what is still queued for it.
    logic_.runRequestsOnWorker([this] {
        QMetaObject::invokeMethod(
            this, [this] { logic_.deliver(); }, Qt::QueuedConnection);
    });
}

void FrmMain::attachView() {
    view_ = std::make_unique<View>(*this);
    logic_.setView(view_.get());
    // The keyboard's place, wherever it went by mouse or by the toolkit, so that Tab and a layout
    // switch start from where the user is.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (const std::string name = ownerName(now); !name.empty()) {
            logic_.focusEntered(name);
            // Where the window is smaller than its client area, the control with the keyboard is scrolled
            // into view, its focus mark too.
            if (const auto made = widgets_.find(name); made != widgets_.end()) {
                // The whole control (ensureWidgetVisible would settle for a list's caret).
                constexpr int kMargin = 4;
                const QRect at(made->second->mapTo(client_, QPoint(0, 0)), made->second->size());
                scroll_->ensureVisible(at.center().x(), at.center().y(), at.width() / 2 + kMargin,
                                       at.height() / 2 + kMargin);
            }
        }
        placeFocusMark();
    });
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        applyColours();
        return false;
    }
    // The desktop's theme changed; Qt has not taken its font again, since the window set the application's
    // while it was made.
    if (event->type() == QEvent::ThemeChange) followDesktopFont();
    if (fileDragged(watched, event)) return true;
    if (event->type() == QEvent::Wheel) {
        // A list never changes under the wheel by itself; the logic changes the one with the keyboard.
        // Over any other, the turn goes on to the window, which scrolls where it can.
        auto* wheel = static_cast<QWheelEvent*>(event);
        const std::string name = ownerName(qobject_cast<QWidget*>(watched));
        if (name.empty() || !logic_.wheelTurned(name, 0)) {
            wheelRemainder_ = 0;
            wheel->ignore();
            return true;
        }
        constexpr int kNotch = QWheelEvent::DefaultDeltasPerStep;
        wheelRemainder_ += wheel->angleDelta().y();
        const int notches = wheelRemainder_ / kNotch;
        wheelRemainder_ %= kNotch;
        logic_.wheelTurned(name, notches);
        wheel->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (const std::string name = ownerName(qobject_cast<QWidget*>(watched)); !name.empty()) {
                logic_.focusEntered(name);
                if (logic_.returnPressed(key->isAutoRepeat())) return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FrmMain::forwardUserChanges(const ControlRow& row, QWidget* widget) {
    const std::string name = row.name;
    // Every change made to a widget that the logic did not make is the user's: a test's setText()
    // or setChecked() counts as typing or a click, as it did when the widgets held the state.
    switch (row.kind) {
        case Kind::Button:
            connect(static_cast<CaptionButton*>(widget), &QPushButton::clicked, this,
                    [this, name] { logic_.click(name); });
            // Return and Enter reach the logic, which presses the button; QPushButton does so only in a
            // dialog.
            widget->installEventFilter(this);
            break;
        case Kind::TextBox:
            connect(static_cast<QLineEdit*>(widget), &QLineEdit::textChanged, this,
                    [this, name](const QString& t) {
                        if (!applying_) logic_.textEdited(name, utf8(t));
                    });
            break;
        case Kind::List: {
            auto* box = static_cast<QComboBox*>(widget);
            connect(box, &QComboBox::currentIndexChanged, this, [this, name](int index) {
                if (!applying_) logic_.listPicked(name, index);
            });
            connect(box, &QComboBox::editTextChanged, this, [this, name](const QString& t) {
                if (!applying_) logic_.textEdited(name, utf8(t));
            });
            // The wheel reaches the logic, which decides whether it changes the list.
            box->installEventFilter(this);
            break;
        }
        case Kind::CheckBox:
            // toggled rather than clicked: a test's setChecked() is a user's tick too. The logic runs
            // the handler itself when it changes a mark, and does not hear its own change back.
            connect(static_cast<QCheckBox*>(widget), &QCheckBox::toggled, this, [this, name](bool checked) {
                if (!applying_) logic_.checkToggled(name, checked);
            });
            break;
        case Kind::Label:
        case Kind::Picture:
            break;
    }
}

std::string FrmMain::ownerName(QWidget* widget) const {
    while (widget && widget->parentWidget() != client_) widget = widget->parentWidget();
    return widget ? utf8(widget->objectName()) : std::string();
}

bool FrmMain::focusNextPrevChild(bool next) {
    if (const std::string name = ownerName(focusWidget()); !name.empty()) logic_.focusEntered(name);
    tabBackward_ = !next;
    const bool moved = logic_.tab(next);
    tabBackward_ = false;
    return moved;
}

}  // namespace app
