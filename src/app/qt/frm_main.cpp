// frmMain: construction from the control table, fonts and the lists' style, access to the controls
// by name, and the background with its frame lines. What the window decides is panel::PanelLogic's;
// frm_main_view.cpp passes the user's changes to it and applies its own.
#include "app/qt/frm_main.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/qt/pictures.h"
#include "app/qt/qt_text.h"

namespace app {

namespace {

// Debian's fonts-wine puts a Tahoma outside fontconfig's path. Where the system has no Tahoma of its
// own, that one is loaded into the application: once, and only if the file is there. Only its
// regular face: the package's tahomabd.ttf carries regular-weight outlines on bold advances, so the
// bold captions came out thin and spaced out. Without it the bold captions are emboldened from the
// regular face, on Tahoma's own widths.
constexpr const char* kPackagedTahoma = "/usr/share/wine/fonts/tahoma.ttf";

/// The font families the machine has, the packaged Tahoma among them where it is loaded now. Read once
/// as a list: QFontDatabase::hasFamily runs a fontconfig substitution for every name it is asked
/// about, about a million instructions a name at start.
QStringList machineFamilies() {
    QStringList families = QFontDatabase::families();
    const auto has = [&families](const char* name) {
        return families.contains(QLatin1StringView(name), Qt::CaseInsensitive);
    };
    const QString packaged = QString::fromLatin1(kPackagedTahoma);
    if (!has("Tahoma") && QFileInfo::exists(packaged)) {
        const int id = QFontDatabase::addApplicationFont(packaged);
        if (id >= 0) families << QFontDatabase::applicationFontFamilies(id);
    }
    return families;
}

/// Only the families the machine has: asking for a missing one first costs a fallback search for every
/// font the window uses, which showed up as a tenth of its start-up.
QStringList installed(const QStringList& families, std::initializer_list<const char*> names) {
    QStringList found;
    for (const char* name : names) {
        if (families.contains(QLatin1StringView(name), Qt::CaseInsensitive))
            found << QString::fromLatin1(name);
    }
    return found;
}

class ListStyle;

/// What every window of one application shares: the fonts it found, the lists' style and Qt's Russian
/// texts. Made on first use as a child of the application, so it goes with it, and a later application
/// (another test's, say) gets its own rather than objects of a font database and a style already gone.
class Shared final : public QObject {
  public:
    static Shared& get() {
        static QPointer<Shared> current;
        if (!current || current->parent() != qApp) current = new Shared;
        return *current;
    }

    QStringList tahomaLike;
    QStringList verdanaLike;
    /// The lists' own style where the application's is not the program's, made at its first use.
    QStyle* listStyle();
    /// Held by each list's line edit while the list takes it, so that the list makes no completer of
    /// its own: one it would drop at once costs 0.7 M instructions a list.
    QCompleter* placeholderCompleter = nullptr;
    std::optional<bool> russianTexts;

  private:
    Shared();
    QStyle* listStyle_ = nullptr;
};

// Fonts in pixels rather than points: the layout is in pixels at 96 dpi, and a point size would
// grow the captions out of their boxes on a screen that reports another dpi. The captions were
// fitted to Tahoma; where it is missing, DejaVu Sans Condensed comes closest in width and line
// height. Plain DejaVu Sans, the last resort, clips the longer labels of the main panel.
QFont fontFor(Font role) {
    const Shared& shared = Shared::get();
    const panel::FontSpec wanted = panel::fontSpec(role);
    QFont font;
    font.setFamilies(wanted.face == "Verdana" ? shared.verdanaLike : shared.tahomaLike);
    // The table's points at 96 dpi, in whole pixels: 8.25 pt is 11 px, 9.75 pt 13 px, 12 pt 16 px.
    font.setPixelSize(static_cast<int>(wanted.points * 96 / 72 + 0.5));
    font.setBold(wanted.bold);
    return font;
}

// Fusion gives a list's drop-down button 19 px, which leaves the 41 px lists of the main panel 14 px
// of text: "PDP" in DIRECT mode lost its last letter, and "Бит 6 делителя частоты" its last one too.
// A 13 px button still holds Fusion's arrow and gives the text the 6 px it was missing. Only the
// window's lists get it; every other widget, a dialog's list among them, is Fusion's own.
class ListStyle final : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
        if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField) ||
            !qobject_cast<const ListBox*>(widget)) {
            return rect;
        }
        const QRect arrow = QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget);
        const int spare = std::max(0, arrow.width() - kArrowWidth);
        if (part == SC_ComboBoxArrow) {
            rect.setLeft(rect.left() + spare);
        } else {
            rect.setRight(rect.right() + spare);
        }
        return rect;
    }

  private:
    static constexpr int kArrowWidth = 13;
};

Shared::Shared() : QObject(qApp) {
    const QStringList families = machineFamilies();
    tahomaLike = installed(families, {"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans"});
    verdanaLike = installed(families, {"Verdana", "DejaVu Sans"});
    placeholderCompleter = new QCompleter(this);
}

QStyle* Shared::listStyle() {
    // One for all the lists of the window, on the application's own style.
    if (!listStyle_) {
        listStyle_ = new ListStyle(QApplication::style()->name());
        listStyle_->setParent(this);
    }
    return listStyle_;
}

/// A frame drawn around the control that holds the keyboard, from the window's first moment on and
/// for every kind of control alike: the style marks the focus only after the first Tab, with a
/// one-pixel change of colour. It lies over the controls and lets the mouse through.
class FocusMark final : public QWidget {
  public:
    static constexpr int kWidth = 2;  ///< the frame's width
    static constexpr int kGap = 1;    ///< between the control and the frame

    explicit FocusMark(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QPen pen(palette().color(QPalette::Highlight).darker(140), kWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.drawRect(QRectF(rect()).adjusted(kWidth / 2.0, kWidth / 2.0, -kWidth / 2.0, -kWidth / 2.0));
    }
};

/// The window a control of ours stands in, or null once the window has begun to go: from then on its
/// interfaces answer nothing, so that no reader reaches members already destroyed.
const FrmMain* liveWindow(const QWidget* control) {
    const auto* window = control ? qobject_cast<const FrmMain*>(control->window()) : nullptr;
    return window && !window->tearingDown() ? window : nullptr;
}

/// frmMain as screen readers see it: a window holding its client area, whatever scrolls it.
class WindowAccessible final : public QAccessibleWidget {
  public:
    explicit WindowAccessible(FrmMain* window) : QAccessibleWidget(window, QAccessible::Window) {}

    bool isValid() const override { return QAccessibleWidget::isValid() && liveWindow(widget()); }
    int childCount() const override { return client() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && client() ? QAccessible::queryAccessibleInterface(client()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && client() && child->object() == client() ? 0 : -1;
    }

  private:
    QWidget* client() const {
        const FrmMain* window = liveWindow(widget());
        return window ? window->client() : nullptr;
    }
};

/// The client area: the controls in view, none of those parked beyond its edge, and the status line.
/// Its parent is the window itself, not the scroll area between them.
class ClientAccessible final : public QAccessibleWidget {
  public:
    explicit ClientAccessible(QWidget* client) : QAccessibleWidget(client, QAccessible::Client) {}

    bool isValid() const override { return QAccessibleWidget::isValid() && liveWindow(widget()); }
    QAccessibleInterface* parent() const override {
        const FrmMain* window = liveWindow(widget());
        return window ? QAccessible::queryAccessibleInterface(const_cast<FrmMain*>(window)) : nullptr;
    }
    int childCount() const override { return static_cast<int>(controls().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> c = controls();
        return index >= 0 && index < c.size() ? QAccessible::queryAccessibleInterface(c[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? static_cast<int>(controls().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

  private:
    QList<QWidget*> controls() const {
        const FrmMain* window = liveWindow(widget());
        return window ? window->exposedControls() : QList<QWidget*>();
    }
};

/// A list of the window as screen readers see it: named by its label (Qt names an editable list by
/// its text on Linux, so that two lists both read "00"), its text its value, its items (closed or open)
/// and its edit field its children, and its drop-down opened by the reader's menu action.
class ListAccessible final : public QAccessibleWidget {
  public:
    explicit ListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
    }

    bool isValid() const override { return QAccessibleWidget::isValid() && liveWindow(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return list()->currentText();
        return QAccessibleWidget::text(t);
    }
    // As Qt's own account of a list has them: the items' view first, then the edit field.
    int childCount() const override { return liveWindow(widget()) ? 2 : 0; }
    QAccessibleInterface* child(int index) const override {
        if (!liveWindow(widget())) return nullptr;
        if (index == 0) return QAccessible::queryAccessibleInterface(list()->view());
        if (index == 1) return QAccessible::queryAccessibleInterface(list()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; child && i < childCount(); ++i) {
            if (QAccessibleInterface* mine = this->child(i); mine && mine->object() == child->object())
                return i;
        }
        return -1;
    }
    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << showMenuAction(); }
    void doAction(const QString& action) override {
        if (action == showMenuAction()) {
            list()->showPopup();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

  private:
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

/// A button of the window as screen readers see it: a push button that a reader presses as a click
/// does. The mode buttons and the power button hold a state, which the window's logic tells: a reader
/// that could toggle them would change the look and not the mode.
class ButtonAccessible final : public QAccessibleWidget {
  public:
    explicit ButtonAccessible(CaptionButton* button) : QAccessibleWidget(button, QAccessible::PushButton) {}

    bool isValid() const override { return QAccessibleWidget::isValid() && liveWindow(widget()); }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const FrmMain* window = liveWindow(widget());
        const std::string name = utf8(widget()->objectName());
        if (window && panel::PanelLogic::holdsState(name)) {
            s.checkable = true;
            s.checked = const_cast<FrmMain*>(window)->logic().stateOn(name);
        }
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            if (liveWindow(widget())) static_cast<CaptionButton*>(widget())->click();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
};

/// The status line: what a press did, told to a reader as the status bar's news.
class StatusAccessible final : public QAccessibleWidget {
  public:
    explicit StatusAccessible(QLabel* status) : QAccessibleWidget(status, QAccessible::StatusBar) {}

    bool isValid() const override { return QAccessibleWidget::isValid() && liveWindow(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name || t == QAccessible::Value) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* windowAccessible(const QString&, QObject* object) {
    if (auto* window = qobject_cast<FrmMain*>(object)) return new WindowAccessible(window);
    if (auto* list = qobject_cast<ListBox*>(object)) return new ListAccessible(list);
    if (auto* button = qobject_cast<CaptionButton*>(object)) return new ButtonAccessible(button);
    if (auto* client = qobject_cast<ClientArea*>(object)) return new ClientAccessible(client);
    if (auto* status = qobject_cast<StatusLine*>(object)) return new StatusAccessible(status);
    return nullptr;
}

}  // namespace

QStyle* programStyle() {
    return new ListStyle(QStringLiteral("Fusion"));
}

std::optional<QFont> desktopFontToTake(const DesktopFont& kept, const QFont& now, const QFont& desktops) {
    if (!kept.follows || now != kept.left || now == desktops) return std::nullopt;
    return desktops;
}

void FrmMain::followDesktopFont() {
    if (const std::optional<QFont> font = desktopFontToTake(
            desktopFont_, QGuiApplication::font(), QFontDatabase::systemFont(QFontDatabase::GeneralFont))) {
        QGuiApplication::setFont(*font);
        desktopFont_.left = *font;
    }
}

QLineEdit* FrmMain::lineEdit(const QString& text, QWidget* parent) {
    // Qt's line edit lays its text out once in the application's font before it takes its own: the
    // window's first box would load a font engine for the desktop's font (fontconfig's match of "Sans
    // Serif" and its fallbacks, a quarter of the window's making) that the window never draws with. While
    // the window is made, a box is made with the application's font set to the window's, and finds that
    // engine loaded already; nothing else is made meanwhile, so no widget takes the window's font for the
    // application's. Once the window is up, boxes are made the plain way (the first loads the engine
    // then): there is no start left to shorten, and Qt posts every change of the application's font to
    // the windows.
    if (!beingMade_) return new QLineEdit(text, parent);
    const QFont application = QGuiApplication::font();
    QGuiApplication::setFont(font());
    auto* edit = new QLineEdit(text, parent);
    QGuiApplication::setFont(application);
    return edit;
}

bool installRussianQtTexts() {
    // Always Russian rather than by the locale: every other word of the window is Russian, and a
    // context menu in another language beside them helps no one. Once per application.
    Shared& shared = Shared::get();
    if (!shared.russianTexts) {
        auto* texts = new QTranslator(&shared);
        shared.russianTexts =
            texts->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        if (*shared.russianTexts) {
            QCoreApplication::installTranslator(texts);
        } else {
            delete texts;
        }
    }
    return *shared.russianTexts;
}

ClientArea::ClientArea(FrmMain& window, QWidget* parent) : QWidget(parent), window_(window) {}

void ClientArea::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    window_.paintClient(painter, event->rect());
}

FrmMain::FrmMain(boardlink::BoardLink& board, boardlink::MessageSink& messages, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      logic_(board, messages) {
    setObjectName(QStringLiteral("frmMain"));
    [[maybe_unused]] static const bool accessibleInstalled =
        (QAccessible::installFactory(&windowAccessible), true);
    setWindowTitle(qs(logic_.windowTitle()));
    // The icon once the window has been painted (paintClient): the desktop theme's where it has one by
    // the program's name, else the built-in one. Neither the theme's index files nor the built-in
    // pictures (which X takes in every size) are read before the window shows.
    setFont(fontFor(Font::Default));
    // Whether the application has the desktop's font, before the boxes made below set it for a moment:
    // Qt then no longer takes the desktop's new font at a theme change, and the window does instead.
    desktopFont_ = {QGuiApplication::font(),
                    QGuiApplication::font() == QFontDatabase::systemFont(QFontDatabase::GeneralFont)};
    applyColours();
    // The background's shades made on a second core while the controls are made, for the first paint.
    if (!highContrast_) textureAhead_.emplace(QSize(px(kClientWidth), px(kClientHeight)));
    // The desktop's palette changes reach the application, not a window with a palette of its own.
    qApp->installEventFilter(this);

    // The client area is held at its layout size, inside a scroll area that shows it whole where the
    // screen has room and scrolls it where not; minimizing still works, resizing never does.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(false);
    client_ = new ClientArea(*this, scroll_->viewport());
    client_->setObjectName(QStringLiteral("client"));
    client_->setFixedSize(px(kClientWidth), px(kClientHeight));
    scroll_->setWidget(client_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    fitToScreen();

    // Only the controls in view at start are made now: the parked and hidden ones (the LFM inputs, the
    // register map, the profile buttons) are most of the window, and the logic holds what they say
    // until they first come into view or a caller asks for them.
    for (const ControlRow& row : controlTable()) {
        rows_.emplace(row.name, &row);
        if (logic_.control(row.name).visible && logic_.inSight(row.name)) makeControl(row);
    }

    focusMark_ = new FocusMark(client_);
    // The status line: the window's own label in the strip below the frame, not a control of the table.
    status_ = new StatusLine(client_);
    status_->setObjectName(QStringLiteral("status"));
    status_->setGeometry(px(kStatusRect.left), px(kStatusRect.top), px(kStatusRect.width),
                         px(kStatusRect.height));
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);

    attachView();
    fileDialogs_.setParent(this);
    logic_.setFileDialogs(&fileDialogs_);
    bindShortcuts();
    setAcceptDrops(true);
    button(logic_.focused())->setFocus();
    placeFocusMark();
    beingMade_ = false;
}

void FrmMain::applyColours() {
    highContrast_ = highContrastAsked(QApplication::palette());
    QPalette colours = highContrast_ ? QApplication::palette() : windowPalette();
    // A list or box that a mode locks still says what it holds, as a disabled button does.
    colours.setColor(QPalette::Disabled, QPalette::Text,
                     disabledCaptionColor(colours.color(QPalette::Disabled, QPalette::Base),
                                          colours.color(QPalette::Disabled, QPalette::Text),
                                          colours.color(QPalette::Active, QPalette::Text)));
    setPalette(colours);
    for (const auto& [name, widget] : widgets_) showInColours(widget);
    update();
}

void FrmMain::showInColours(QWidget* widget) const {
    if (auto* button = qobject_cast<CaptionButton*>(widget)) button->setHighContrast(highContrast_);
    // Under High Contrast a check box stands on the window's colour of its own: "Внеш." lies on the
    // pin-out picture, where the system's light caption would not read.
    if (qobject_cast<QCheckBox*>(widget)) widget->setAutoFillBackground(highContrast_);
}

QList<QWidget*> FrmMain::exposedControls() const {
    QList<QWidget*> exposed;
    for (const ControlRow& row : controlTable()) {
        const auto made = widgets_.find(row.name);
        if (made != widgets_.end() && logic_.exposed(row.name)) exposed.push_back(made->second);
    }
    // The status line is the window's own, not the table's: what a press did, for a reader too.
    if (status_ && status_->isVisible()) exposed.push_back(status_);
    return exposed;
}

void FrmMain::describe(std::string_view name) {
    const auto made = widgets_.find(name);
    if (made == widgets_.end()) return;
    QWidget* widget = made->second;
    widget->setAccessibleName(qs(logic_.accessibleName(name)));
    widget->setAccessibleDescription(qs(logic_.accessibleDescription(name)));
    if (panel::PanelLogic::holdsState(name)) {
        if (auto* button = qobject_cast<CaptionButton*>(widget)) button->setStateOn(logic_.stateOn(name));
    }
}

void FrmMain::placeFocusMark() {
    if (!focusMark_) return;
    // Where the logic has the keyboard, as long as the logic has that control in sight.
    const std::string& name = logic_.focused();
    const auto made = widgets_.find(name);
    QWidget* control = made == widgets_.end() ? nullptr : made->second;
    if (!control || !logic_.exposed(name) || control->isHidden()) {
        focusMark_->hide();
        return;
    }
    constexpr int kOut = FocusMark::kWidth + FocusMark::kGap;
    focusMark_->setGeometry(control->geometry().adjusted(-kOut, -kOut, kOut, kOut));
    focusMark_->show();
    focusMark_->raise();
    focusMark_->update();
}

void FrmMain::fitToScreen() {
    const QSize content = client_->size();
    QSize room = content;
    QScreen* screen = this->screen();
    if (screen) {
        frame_ = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        room = screen->availableGeometry().size().shrunkBy(frame_);
    }
    // A scroll bar takes room across: the other direction may need one because of it.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_->verticalScrollBar());
    bool tall = content.height() > room.height();
    const bool wide = content.width() + (tall ? bar : 0) > room.width();
    tall = tall || content.height() + (wide ? bar : 0) > room.height();
    // Decided here rather than by the scroll area, which keeps a bar it once needed.
    scroll_->setVerticalScrollBarPolicy(tall ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(wide ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setFixedSize(std::min(content.width() + (tall ? bar : 0), room.width()),
                 std::min(content.height() + (wide ? bar : 0), room.height()));
    if (!screen || !isVisible()) return;
    // Never beyond the screen's edge, frame included.
    const QRect area = screen->availableGeometry();
    const QRect outer = frameGeometry();
    const QPoint to(
        std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())),
        std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    if (to != outer.topLeft()) move(to);
}

void FrmMain::showPictures() {
    if (const auto made = widgets_.find("Image1"); made != widgets_.end()) {
        static_cast<QLabel*>(made->second)->setPixmap(QPixmap::fromImage(pinoutPicture(devicePixelRatioF())));
    }
    client_->update();
}

void FrmMain::joinBuddies(const ControlRow& row, QWidget* widget) {
    // A label names the box beside it for screen readers too, so a reader reviewing the window does not
    // say the caption once for the label and again for the box.
    if (!row.labelledBy.empty()) {
        if (const auto label = widgets_.find(row.labelledBy); label != widgets_.end()) {
            static_cast<QLabel*>(label->second)->setBuddy(widget);
        }
    }
    if (row.kind != Kind::Label) return;
    for (const ControlRow& other : controlTable()) {
        if (other.labelledBy != row.name) continue;
        if (const auto box = widgets_.find(other.name); box != widgets_.end()) {
            static_cast<QLabel*>(widget)->setBuddy(box->second);
        }
    }
}

QWidget* FrmMain::createControl(const ControlRow& row) {
    const QString text = qs(row.text);
    switch (row.kind) {
        case Kind::Label: {
            auto* label = new QLabel(text, client_);
            // A caption is text, never a mnemonic: a buddy would take an '&' in it for one.
            label->setTextFormat(Qt::PlainText);
            // Captions sit at the top of their box, so they line up with the boxes beside them.
            label->setAlignment(((row.flags & kCentred) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
            label->setWordWrap(row.flags & kWrap);
            if (row.font != Font::Default) label->setFont(fontFor(row.font));
            return label;
        }
        case Kind::Button: {
            auto* button = new CaptionButton(text, client_);
            button->setBackColor(row.backColor);
            if (row.font != Font::Default) button->setFont(fontFor(row.font));
            return button;
        }
        case Kind::TextBox: {
            auto* box = lineEdit(text, client_);
            if (acceptedLength(row) > 0) box->setMaxLength(acceptedLength(row));
            return box;
        }
        case Kind::List: {
            auto* box = new ListBox(client_);
            // Editable as setEditable(true) makes a list, less the completer it would make only for
            // it to be dropped below, and less the drop-down, which the list makes when it is first
            // opened (or a screen reader asks for its items): as an editable list's, since the list
            // is editable by then.
            auto* edit = lineEdit(QString(), box);
            edit->setPalette(box->palette());
            edit->setCompleter(Shared::get().placeholderCompleter);
            box->setLineEdit(edit);
            if (!dynamic_cast<const ListStyle*>(box->style())) {
                // Under another application style than the program's the list takes the lists' style
                // itself, after the line edit: the change makes the drop-down now, and gives it the
                // item delegate of an editable list.
                box->setStyle(Shared::get().listStyle());
                box->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            }
            // Typing never adds an item, and neither completes nor corrects what is typed: the
            // handlers read the text exactly as it stands.
            box->setInsertPolicy(QComboBox::NoInsert);
            box->setCompleter(nullptr);
            for (const std::string& item : row.items) box->addItem(qs(item));
            return box;
        }
        case Kind::CheckBox: {
            auto* box = new QCheckBox(text, client_);
            box->setChecked(row.flags & kChecked);
            return box;
        }
        case Kind::Picture: {
            auto* picture = new QLabel(client_);
            picture->setPixmap(QPixmap::fromImage(pinoutPicture(devicePixelRatioF())));
            return picture;
        }
    }
    std::abort();
}

QWidget* FrmMain::control(std::string_view name) const {
    if (const auto it = widgets_.find(name); it != widgets_.end()) return it->second;
    const auto row = rows_.find(name);
    if (row == rows_.end()) {
        std::fprintf(stderr, "frmMain has no control named %.*s\n", static_cast<int>(name.size()),
                     name.data());
        std::abort();
    }
    return const_cast<FrmMain*>(this)->makeControl(*row->second);
}

QWidget* FrmMain::madeControl(std::string_view name) {
    if (const auto it = widgets_.find(name); it != widgets_.end()) return it->second;
    // A control not made yet is made when the logic brings it into view; until then its state is the logic's.
    return logic_.control(name).visible && logic_.inSight(name) ? control(name) : nullptr;
}

QWidget* FrmMain::makeControl(const ControlRow& row) {
    const panel::ControlState& state = logic_.control(row.name);
    QWidget* widget = createControl(row);
    widget->setObjectName(qs(row.name));
    showInColours(widget);
    widget->setGeometry(px(state.rect.left), px(state.rect.top), px(row.rect.width), px(row.rect.height));
    {
        // The state the logic holds now, which may differ from the table's by the time it is made.
        const bool was = applying_;
        applying_ = true;
        if (auto* list = qobject_cast<QComboBox*>(widget)) {
            showListChoice(list, state.selection, qs(state.text));
        } else if (auto* box = qobject_cast<QLineEdit*>(widget)) {
            box->setText(qs(state.text));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(qs(state.text));
            if (auto* check = qobject_cast<QCheckBox*>(widget)) check->setChecked(state.checked);
            if (auto* caption = qobject_cast<CaptionButton*>(widget)) caption->setBackColor(state.backColor);
        } else if (auto* label = qobject_cast<QLabel*>(widget); label && row.kind == Kind::Label) {
            label->setText(qs(state.text));
        }
        widget->setEnabled(state.enabled);
        applying_ = was;
    }
    // A child made after the window is shown stays hidden until told otherwise.
    widget->setVisible(state.visible);
    widgets_.emplace(row.name, widget);
    joinBuddies(row, widget);
    describe(row.name);
    forwardUserChanges(row, widget);
    // Into Qt's focus chain at its designed place, after the nearest control before it that is made
    // (BtnF1, first in the order, is made at start). Tab itself follows the logic's order; the chain
    // serves whatever else of Qt walks it.
    const std::vector<std::string>& order = focusOrder();
    if (const auto at = std::find(order.begin(), order.end(), row.name); at != order.end()) {
        for (auto before = std::make_reverse_iterator(at); before != order.rend(); ++before) {
            if (const auto made = widgets_.find(*before); made != widgets_.end()) {
                QWidget::setTabOrder(made->second, widget);
                break;
            }
        }
    }
    return widget;
}

namespace {
template <class T>
T* as(QWidget* widget, std::string_view name) {
    T* typed = qobject_cast<T*>(widget);
    if (!typed) {
        std::fprintf(stderr, "frmMain: %.*s is not a %s\n", static_cast<int>(name.size()), name.data(),
                     T::staticMetaObject.className());
        std::abort();
    }
    return typed;
}
}  // namespace

CaptionButton* FrmMain::button(std::string_view name) const {
    return as<CaptionButton>(control(name), name);
}
QLineEdit* FrmMain::textBox(std::string_view name) const {
    return as<QLineEdit>(control(name), name);
}
QComboBox* FrmMain::list(std::string_view name) const {
    return as<QComboBox>(control(name), name);
}
QCheckBox* FrmMain::checkBox(std::string_view name) const {
    return as<QCheckBox>(control(name), name);
}
QLabel* FrmMain::label(std::string_view name) const {
    return as<QLabel>(control(name), name);
}

void FrmMain::paintClient(QPainter& painter, const QRect& area) {
    if (!painted_) {
        painted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Later paints make their part of the texture themselves.
                textureAhead_.reset();
                const QIcon themed = themeIcon();
                setWindowIcon(themed.isNull() ? builtInIconSet() : themed);
            },
            Qt::QueuedConnection);
    }
    // The texture at its natural size from the top-left corner, smoothed where a screen's pixels are
    // finer than the layout's; it is larger than the client area. Under High Contrast the desktop's
    // window colour instead.
    if (highContrast_) {
        painter.fillRect(QRect(QPoint(0, 0), client_->size()), palette().color(QPalette::Window));
    } else {
        drawBrushedMetal(painter, area, client_->size(), textureAhead_ ? &*textureAhead_ : nullptr);
    }
    for (const LineRow& row : lineTable()) {
        const LineState& l = logic_.line(row.name);
        if (!l.visible) continue;
        painter.setPen(QPen(qtColor(l.color, palette()), 1));
        painter.drawLine(px(l.x1), px(l.y1), px(l.x2), px(l.y2));
    }
}

void FrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!screenWatched_ && windowHandle()) {
        screenWatched_ = true;
        // Moved to another screen: another available area, perhaps another pixel ratio.
        connect(windowHandle(), &QWindow::screenChanged, this, [this] {
            fitToScreen();
            showPictures();
        });
    }
    fitToScreen();
    placeFocusMark();
}

void FrmMain::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The window manager's frame is known only once it has framed the window.
    if (windowHandle() && windowHandle()->frameMargins() != frame_) fitToScreen();
}

void FrmMain::closeEvent(QCloseEvent* event) {
    // With a message box of the window up, the window closes once the box is gone (the logic then
    // closes it); a press under way stops at its next packet first.
    if (logic_.close()) {
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace app
