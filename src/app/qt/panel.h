#pragma once
// The window's toolkit-free data and logic live in panel/; the Qt face names them as its own.
#include "panel/control_table.h"

namespace app {
using namespace panel;
}  // namespace app
