/*
 * Shows the logic's file dialogs and questions with Qt, modal to `parent_` while that window
 * exists, and turns each answer into the logic's terms: a UTF-8 path with the system's separators,
 * a yes or no, or an item's index. Each dialog lives on the stack for one `exec`, so nothing is
 * kept between calls. A cancel becomes `std::nullopt` (or false).
 */
#include "app/qt/qt_file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "app/qt/qt_text.h"

namespace app {

namespace {

/// The dialog's filters: the profile files, then every file.
QStringList filtersOf(const panel::FileDialogRequest& request) {
    return {qs(request.filterName), QStringLiteral("Все файлы (*)")};
}

std::optional<std::string> chosenFile(QFileDialog& dialog) {
    // An accepted dialog with nothing selected counts as a cancel; of several selected files only
    // the first is taken.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return utf8(QDir::toNativeSeparators(dialog.selectedFiles().front()));
}

}  // namespace

std::optional<std::string> QtFileDialogs::askOpenPath(const panel::FileDialogRequest& request) {
    QFileDialog dialog(parent_, qs(request.title), qs(request.folder));
    dialog.setObjectName(QStringLiteral("openDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filtersOf(request));
    return chosenFile(dialog);
}

std::optional<std::string> QtFileDialogs::askSavePath(const panel::FileDialogRequest& request) {
    QFileDialog dialog(parent_, qs(request.title), qs(request.folder));
    dialog.setObjectName(QStringLiteral("saveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(filtersOf(request));
    // Added only when the typed name has no suffix of its own.
    dialog.setDefaultSuffix(qs(request.extension));
    if (!request.fileName.empty()) dialog.selectFile(qs(request.fileName));
    return chosenFile(dialog);
}

bool QtFileDialogs::confirm(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::Question, qs(title), qs(text), QMessageBox::Yes | QMessageBox::No, parent_);
    box.setObjectName(QStringLiteral("confirmBox"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    // Enter and Escape both answer No, so only a deliberate Yes confirms.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<int> QtFileDialogs::chooseItem(const std::string& title, const std::string& prompt,
                                             const std::vector<std::string>& items) {
    QInputDialog dialog(parent_);
    dialog.setObjectName(QStringLiteral("chooseDialog"));
    dialog.setWindowTitle(qs(title));
    dialog.setLabelText(qs(prompt));
    QStringList texts;
    for (const std::string& item : items) texts.push_back(qs(item));
    dialog.setComboBoxItems(texts);
    dialog.setComboBoxEditable(false);
    dialog.setOption(QInputDialog::UseListViewForComboBoxItems);
    // The first item starts selected; with an empty list the text is empty.
    dialog.setTextValue(texts.value(0));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The index is found by text, so among duplicate items the first is returned; with no items
    // `indexOf` gives -1, which becomes no choice.
    const int index = static_cast<int>(texts.indexOf(dialog.textValue()));
    if (index < 0) return std::nullopt;
    return index;
}

}  // namespace app
