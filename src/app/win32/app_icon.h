#pragma once
// The program's icon resource (app_icon.rc): 16, 32, 48 and 256 pixels, made from packaging/icons.
// The first icon group in the .exe is the one Explorer, shortcuts and the taskbar show.
#define PLL_APP_ICON 1
