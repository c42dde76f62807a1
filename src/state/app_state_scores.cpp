// Game scores, the leaderboard and the local bests.
#include "state/app_state.h"

void AppState::_resetScoresForTests() {}
