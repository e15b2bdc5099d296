#include "app/qt/font_config_reader.h"

#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#endif

namespace app {

FontConfigReader::FontConfigReader() {
#if __has_include(<dlfcn.h>)
    // Qt's GUI library brings fontconfig into the process where it uses it; looked up rather than
    // linked, so the program needs nothing of fontconfig's own to build. FcInit reads the configuration
    // once for the whole process and is safe to call from any thread: Qt's own call then finds it read.
    if (auto* init = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "FcInit"))) {
        reader_ = std::thread([init] { init(); });
    }
#endif
}

FontConfigReader::~FontConfigReader() {
    wait();
}

void FontConfigReader::wait() {
    if (reader_.joinable()) reader_.join();
}

}  // namespace app
