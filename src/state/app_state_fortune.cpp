// The daily sign draw, its one redraw, and the check-in streak.
#include "state/app_state.h"

QCoro::Task<> AppState::_loadCheckin() { co_return; }
void AppState::_resetFortuneForTests() {}
