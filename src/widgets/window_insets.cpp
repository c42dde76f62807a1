#include "widgets/window_insets.h"

#include "services/platform_native.h"

int TovraWindowInsets::top() { return Platform::isTest() ? 0 : kBand; }

int TovraWindowInsets::controls() { return Platform::isTest() ? 0 : kControls; }
