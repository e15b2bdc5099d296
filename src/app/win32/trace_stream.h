#pragma once
// The --simulate trace of a window program: a window program has no console, so the trace goes to
// stderr only where the starter redirected it, and to a file the user names.
#include <ostream>
#include <streambuf>
#include <vector>

namespace win32face {

/// Writes everything it is given to each of its streams.
class TeeBuffer final : public std::streambuf {
  public:
    void add(std::ostream& out) { outs_.push_back(&out); }
    bool empty() const { return outs_.empty(); }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        for (std::ostream* out : outs_) out->put(ch);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::ostream* out : outs_) out->write(s, n);
        return n;
    }
    int sync() override {
        for (std::ostream* out : outs_) out->flush();
        return 0;
    }

  private:
    std::vector<std::ostream*> outs_;
};

}  // namespace win32face
