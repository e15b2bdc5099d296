#pragma once
// The window's file dialogs and questions as Qt shows them, behind the logic's FileDialogs.
#include <QPointer>
#include <QWidget>

#include "panel/window_files.h"

namespace app {

class QtFileDialogs final : public panel::FileDialogs {
  public:
    explicit QtFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    /// The window the dialogs are modal to.
    void setParent(QWidget* parent) { parent_ = parent; }

    std::optional<std::string> askOpenPath(const panel::FileDialogRequest& request) override;
    /// Without QFileDialog's own question about an existing file: the logic asks what the save does to it.
    std::optional<std::string> askSavePath(const panel::FileDialogRequest& request) override;
    bool confirm(const std::string& text, const std::string& title) override;
    std::optional<int> chooseItem(const std::string& title, const std::string& prompt,
                                  const std::vector<std::string>& items) override;

  private:
    QPointer<QWidget> parent_;
};

}  // namespace app
