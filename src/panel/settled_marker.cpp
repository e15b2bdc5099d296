#include "panel/settled_marker.h"

#include <cstdlib>
#include <fstream>

namespace panel {

std::optional<SettledMarker> SettledMarker::fromEnvironment() {
    const char* path = std::getenv(kSettledFileVariable);
    if (!path || !*path) return std::nullopt;
    return SettledMarker(path);
}

void SettledMarker::idle(bool pressRunning) {
    if (pressRunning || written_ == inputs_) return;
    // Written in place: the count only grows, so a reader that catches the file half-written sees a
    // number other than the one it waits for and reads again.
    std::ofstream file(path_, std::ios::binary | std::ios::trunc);
    file << inputs_ << '\n';
    if (file.flush()) written_ = inputs_;
}

}  // namespace panel
