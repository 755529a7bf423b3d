#pragma once

#include <QPalette>

// The palette of everything in the notch: the dark scheme (black window, white text, the
// accent as highlight), whatever the desktop's appearance.
QPalette notchDarkPalette();
