#pragma once
// The two ways the link (and the window) reach the user outside the window's own
// controls: a modal message, and the end of the program after a fatal USB error.
// The window shows real message boxes and ends the process; tests record both.
#include <string>

namespace boardlink {

/// The application's title, carried by every message box without a title of its own.
inline constexpr const char* kAppTitle = "МС ФАПЧ 5712ВЧ6Р";

class MessageSink {
  public:
    virtual ~MessageSink() = default;
    /// Shows `text` modally with one OK button and no icon; an empty title means the application's title.
    virtual void showMessage(const std::string& text, const std::string& title = {}) = 0;
};

class ProgramEnd {
  public:
    virtual ~ProgramEnd() = default;
    /// Ends the program at once with `exitCode`. The real one does not return.
    virtual void endProgram(int exitCode) = 0;
};

}  // namespace boardlink
