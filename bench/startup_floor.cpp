// The floor that startup_bench compares the program's start with: a window of frmMain's client
// size holding one widget of each kind frmMain uses (label, push button, line edit, editable combo
// box, check box) and nothing else, with the same application setup. Whatever start-up time or
// memory the program needs beyond this is the cost of its own window.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "startup_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    startupbench::useFusion();

    QWidget window;
    window.setWindowTitle(QStringLiteral("startup floor"));
    window.setFixedSize(433, 617);  // frmMain's client area, 6495 x 9255 twips

    // At the places of the main panel's own controls of each kind, so the repaint covers as much.
    auto* label = new QLabel(QStringLiteral("Частота ОГ, МГц"), &window);
    label->setGeometry(232, 226, 97, 17);
    auto* button = new QPushButton(QStringLiteral("Записать данные"), &window);
    button->setGeometry(232, 184, 145, 25);
    auto* box = new QLineEdit(QStringLiteral("50"), &window);
    box->setGeometry(328, 224, 49, 19);
    auto* list = new QComboBox(&window);
    list->setEditable(true);
    list->addItems({QStringLiteral("+"), QStringLiteral("-")});
    list->setGeometry(336, 496, 41, 21);
    auto* check = new QCheckBox(QStringLiteral("Внешний генератор Fоп"), &window);
    check->setChecked(true);
    check->setGeometry(230, 256, 147, 17);

    return startupbench::runUntilFirstPaint(window);
}
