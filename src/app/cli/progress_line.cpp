/*
 * Keeps a one-line progress display at the foot of stderr on a terminal. show rewrites the line in
 * place with a carriage return. finish leaves it on screen with a line break. The Buffer behind
 * stream() wipes the line before passing any other text to err_. shown_ and shownWidth_ track what
 * is currently on screen for all three paths.
 */
#include "app/cli/progress_line.h"

namespace cli {
namespace {

/// Characters, not bytes: the labels are Cyrillic.
std::size_t width(const std::string& text) {
    std::size_t n = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). For example, "ФД" is 4
    // bytes and counts as 2.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}

void ProgressLine::show(const std::string& text) {
    if (!terminal_) return;
    // A shorter line would leave the tail of the longer one behind it.
    const std::size_t w = width(text);
    // The padding is the old width minus the new: a 6-character line over a 10-character one gets
    // 4 spaces.
    err_ << '\r' << text << std::string(shown_ && shownWidth_ > w ? shownWidth_ - w : 0, ' ') << std::flush;
    shownWidth_ = w;
    shown_ = true;
}

void ProgressLine::finish() {
    if (shown_) err_ << '\n' << std::flush;
    shown_ = false;
}

void ProgressLine::wipe() {
    if (!shown_) return;
    shown_ = false;
    err_ << '\r' << std::string(shownWidth_, ' ') << '\r';
}

ProgressLine::Buffer::int_type ProgressLine::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    owner_.wipe();
    owner_.err_.put(traits_type::to_char_type(c));
    // Returning eof when err_ has failed makes the wrapping ostream set its error state.
    return owner_.err_ ? c : traits_type::eof();
}

std::streamsize ProgressLine::Buffer::xsputn(const char* s, std::streamsize n) {
    owner_.wipe();
    owner_.err_.write(s, n);
    return owner_.err_ ? n : 0;
}

int ProgressLine::Buffer::sync() {
    owner_.err_.flush();
    return owner_.err_ ? 0 : -1;
}

}  // namespace cli
