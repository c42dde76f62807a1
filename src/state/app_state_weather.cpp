// The weather place and its shared refresh.
#include "state/app_state.h"

void AppState::_loadWeatherPlace() {}
QCoro::Task<> AppState::refreshWeatherSoon() { co_return; }
void AppState::_resetWeatherForTests() {}
