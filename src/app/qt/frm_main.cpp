// frmMain: construction from the control table, fonts and the lists' style, access to the controls
// by name, and the background with its frame lines. What the window decides is panel::PanelLogic's;
// frm_main_view.cpp passes the user's changes to it and applies its own.
#include "app/qt/frm_main.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QTranslator>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

void loadPackagedTahoma() {
    const QString path = QString::fromLatin1(kPackagedTahoma);
    if (!QFontDatabase::hasFamily(QStringLiteral("Tahoma")) && QFileInfo::exists(path)) {
        QFontDatabase::addApplicationFont(path);
    }
}

// Fonts in pixels rather than points: the layout is in pixels at 96 dpi, and a point size would
// grow the captions out of their boxes on a screen that reports another dpi. The captions were
// fitted to Tahoma; where it is missing, DejaVu Sans Condensed comes closest in width and line
// height. Plain DejaVu Sans, the last resort, clips the longer labels of the main panel.
QFont fontFor(Font role) {
    // Only families the machine has: asking for a missing one first costs a fallback search for
    // every font the window uses, which showed up as a tenth of its start-up.
    auto installed = [](std::initializer_list<const char*> names) {
        QStringList families;
        for (const char* name : names) {
            if (QFontDatabase::hasFamily(QString::fromLatin1(name))) families << QString::fromLatin1(name);
        }
        return families;
    };
    [[maybe_unused]] static const bool tahomaLoaded = (loadPackagedTahoma(), true);
    static const QStringList tahomaLike = installed({"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans"});
    static const QStringList verdanaLike = installed({"Verdana", "DejaVu Sans"});
    QFont font;
    switch (role) {
        case Font::Default:
            font.setFamilies(tahomaLike);
            font.setPixelSize(11);  // 8.25 pt
            break;
        case Font::Title:
            font.setFamilies(verdanaLike);
            font.setPixelSize(16);  // 12 pt
            font.setBold(true);
            break;
        case Font::Command:
            font.setFamilies(tahomaLike);
            font.setPixelSize(13);  // 9.75 pt
            font.setBold(true);
            break;
        case Font::Mode:
            font.setFamilies(tahomaLike);
            font.setPixelSize(11);  // 8.25 pt
            font.setBold(true);
            break;
    }
    return font;
}

// Fusion gives a list's drop-down button 19 px, which leaves the 41 px lists of the main panel 14 px
// of text: "PDP" in DIRECT mode lost its last letter, and "Бит 6 делителя частоты" its last one too.
// A 13 px button still holds Fusion's arrow and gives the text the 6 px it was missing.
class ListStyle final : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
        if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField)) return rect;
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

/// One for all the lists of the program, on the application's own style; it lives as long as the
/// application does.
QStyle* listStyle() {
    static QStyle* const style = [] {
        auto* s = new ListStyle(QApplication::style()->name());
        s->setParent(qApp);
        return s;
    }();
    return style;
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

/// frmMain as screen readers see it: the controls in view, none of those parked beyond its edge.
class WindowAccessible final : public QAccessibleWidget {
  public:
    explicit WindowAccessible(FrmMain* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return static_cast<int>(controls().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> c = controls();
        return index >= 0 && index < c.size() ? QAccessible::queryAccessibleInterface(c[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? static_cast<int>(controls().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

  private:
    QList<QWidget*> controls() const { return static_cast<FrmMain*>(widget())->exposedControls(); }
};

/// A list of the window as screen readers see it: named by its label (Qt names an editable list by
/// its text on Linux, so that two lists both read "00"), its text its value, its edit field its child,
/// and its drop-down opened by the reader's menu action.
class ListAccessible final : public QAccessibleWidget {
  public:
    explicit ListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return list()->currentText();
        return QAccessibleWidget::text(t);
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

QAccessibleInterface* windowAccessible(const QString&, QObject* object) {
    if (auto* window = qobject_cast<FrmMain*>(object)) return new WindowAccessible(window);
    if (auto* list = qobject_cast<ListBox*>(object)) return new ListAccessible(list);
    return nullptr;
}

}  // namespace

bool installRussianQtTexts() {
    // Always Russian rather than by the locale: every other word of the window is Russian, and a
    // context menu in another language beside them helps no one. Once per application.
    static QTranslator* const texts = [] {
        auto* t = new QTranslator(qApp);
        if (!t->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete t;
            return static_cast<QTranslator*>(nullptr);
        }
        QCoreApplication::installTranslator(t);
        return t;
    }();
    return texts != nullptr;
}

FrmMain::FrmMain(boardlink::BoardLink& board, boardlink::MessageSink& messages, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      logic_(board, messages) {
    setObjectName(QStringLiteral("frmMain"));
    [[maybe_unused]] static const bool accessibleInstalled =
        (QAccessible::installFactory(&windowAccessible), true);
    setWindowTitle(qs(logic_.windowTitle()));
    setWindowIcon(QIcon(QPixmap::fromImage(appIcon())));
    // The client area is held at its layout size; minimizing still works, resizing never does.
    setFixedSize(px(kClientWidth), px(kClientHeight));
    setFont(fontFor(Font::Default));
    // A list or box that a mode locks still says what it holds, as a disabled button does.
    QPalette colours = palette();
    colours.setColor(QPalette::Disabled, QPalette::Text,
                     disabledCaptionColor(colours.color(QPalette::Disabled, QPalette::Base),
                                          colours.color(QPalette::Disabled, QPalette::Text),
                                          colours.color(QPalette::Active, QPalette::Text)));
    setPalette(colours);

    // Only the controls in view at start are made now: the parked and hidden ones (the LFM inputs, the
    // register map, the profile buttons) are most of the window, and the logic holds what they say
    // until they first come into view or a caller asks for them.
    for (const ControlRow& row : controlTable()) {
        rows_.emplace(row.name, &row);
        if (logic_.control(row.name).visible && logic_.inSight(row.name)) makeControl(row);
    }

    focusMark_ = new FocusMark(this);
    // The status line: the window's own label in the strip below the frame, not a control of the table.
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setGeometry(px(kStatusRect.left), px(kStatusRect.top), px(kStatusRect.width),
                         px(kStatusRect.height));
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);

    attachView();
    button(logic_.focused())->setFocus();
    placeFocusMark();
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
    const auto made = widgets_.find(ownerName(focusWidget()));
    QWidget* control = made == widgets_.end() ? nullptr : made->second;
    if (!control || !control->isVisible() || !rect().intersects(control->geometry())) {
        focusMark_->hide();
        return;
    }
    constexpr int kOut = FocusMark::kWidth + FocusMark::kGap;
    focusMark_->setGeometry(control->geometry().adjusted(-kOut, -kOut, kOut, kOut));
    focusMark_->show();
    focusMark_->raise();
    focusMark_->update();
}

QWidget* FrmMain::createControl(const ControlRow& row) {
    const QString text = qs(row.text);
    switch (row.kind) {
        case Kind::Label: {
            auto* label = new QLabel(text, this);
            // Captions sit at the top of their box, so they line up with the boxes beside them.
            label->setAlignment(((row.flags & kCentred) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
            label->setWordWrap(row.flags & kWrap);
            if (row.font != Font::Default) label->setFont(fontFor(row.font));
            return label;
        }
        case Kind::Button: {
            auto* button = new CaptionButton(text, this);
            button->setBackColor(row.backColor);
            if (row.font != Font::Default) button->setFont(fontFor(row.font));
            return button;
        }
        case Kind::TextBox: {
            auto* box = new QLineEdit(text, this);
            if (acceptedLength(row) > 0) box->setMaxLength(acceptedLength(row));
            return box;
        }
        case Kind::List: {
            auto* box = new ListBox(this);
            box->setStyle(listStyle());
            box->setEditable(true);
            // Typing never adds an item, and neither completes nor corrects what is typed: the
            // handlers read the text exactly as it stands.
            box->setInsertPolicy(QComboBox::NoInsert);
            box->setCompleter(nullptr);
            for (const std::string& item : row.items) box->addItem(qs(item));
            showListText(box, text);
            return box;
        }
        case Kind::CheckBox: {
            auto* box = new QCheckBox(text, this);
            box->setChecked(row.flags & kChecked);
            return box;
        }
        case Kind::Picture: {
            auto* picture = new QLabel(this);
            picture->setPixmap(QPixmap::fromImage(pinoutPicture()));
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
    widget->setGeometry(px(state.rect.left), px(state.rect.top), px(row.rect.width), px(row.rect.height));
    {
        // The state the logic holds now, which may differ from the table's by the time it is made.
        const bool was = applying_;
        applying_ = true;
        if (auto* list = qobject_cast<QComboBox*>(widget)) {
            if (state.selection >= 0) list->setCurrentIndex(state.selection);
            showListText(list, qs(state.text));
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
    // A one-line caption never loses its last letter to a fallback font wider than Tahoma: the
    // label grows to the right, into the gap that the design leaves before the next control.
    if (row.kind == Kind::Label && !(row.flags & (kCentred | kWrap))) {
        widget->resize(std::max(widget->width(), widget->sizeHint().width()), widget->height());
    }
    // A child made after the window is shown stays hidden until told otherwise.
    widget->setVisible(state.visible);
    widgets_.emplace(row.name, widget);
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

void FrmMain::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The texture at its natural size from the top-left corner; it is larger than the client area.
    painter.drawImage(0, 0, brushedMetal());
    for (const LineRow& row : lineTable()) {
        const LineState& l = logic_.line(row.name);
        if (!l.visible) continue;
        painter.setPen(QPen(qtColor(l.color, palette()), 1));
        painter.drawLine(px(l.x1), px(l.y1), px(l.x2), px(l.y2));
    }
}

void FrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeFocusMark();
}

void FrmMain::closeEvent(QCloseEvent* event) {
    logic_.Form_Unload();
    event->accept();
}

}  // namespace app
