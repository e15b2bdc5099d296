#pragma once
// The user's actions of the shared table of requests (panel/face_cases.h), done to the Qt window's own
// widgets; its file dialogs answered by the table's script in place of Qt's.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include "app/qt/frm_main.h"
#include "panel/face_cases.h"

namespace apptest {

using app::FrmMain;

/// The user's actions as done to the Qt widgets themselves.
class WidgetDriver final : public facecases::FaceDriver {
  public:
    explicit WidgetDriver(FrmMain& window) : window_(window) { window_.logic().setFileDialogs(&scripted_); }
    ~WidgetDriver() override { window_.logic().setFileDialogs(&window_.fileDialogs()); }
    WidgetDriver(const WidgetDriver&) = delete;
    WidgetDriver& operator=(const WidgetDriver&) = delete;
    void click(const std::string& button) override { window_.button(button)->click(); }
    void type(const std::string& box, const std::string& text) override {
        if (QComboBox* list = qobject_cast<QComboBox*>(window_.control(box))) {
            list->setEditText(QString::fromStdString(text));
        } else {
            window_.textBox(box)->setText(QString::fromStdString(text));
        }
    }
    void pick(const std::string& list, int index) override {
        QComboBox* box = window_.list(list);
        box->setCurrentIndex(index);
        box->setEditText(box->itemText(index));
    }
    void tick(const std::string& box, bool checked) override { window_.checkBox(box)->setChecked(checked); }
    void focus(const std::string& control) override {
        // Only an active window gives its controls the keyboard.
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        window_.control(control)->setFocus(Qt::MouseFocusReason);
    }
    void wheel(const std::string& list, int notches) override {
        QComboBox* box = window_.list(list);
        const QPointF at = QRectF(box->rect()).center();
        QWheelEvent turn(at, box->mapToGlobal(at), QPoint(),
                         QPoint(0, notches * QWheelEvent::DefaultDeltasPerStep), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(box, &turn);
    }

    /// Ctrl+letter typed on the active window: its shortcut runs the entry.
    void shortcut(char letter) override {
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        QTest::keyClick(&window_, static_cast<Qt::Key>(Qt::Key_A + (letter - 'A')), Qt::ControlModifier);
    }
    facecases::ScriptedDialogs* dialogs() override { return &scripted_; }

  private:
    FrmMain& window_;
    facecases::ScriptedDialogs scripted_;
};

}  // namespace apptest
