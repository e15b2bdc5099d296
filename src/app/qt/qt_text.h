#pragma once
// Texts cross between the window and the plain-C++ folders as UTF-8.
#include <QString>
#include <string>
#include <string_view>

namespace app {

/// A UTF-8 text as a QString.
inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// A QString as UTF-8.
inline std::string utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace app
