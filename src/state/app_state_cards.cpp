// Card credits, the day's card, draws and grants, and their account sync.
#include "state/app_state.h"

QCoro::Task<> AppState::syncCardsFromCloud() { co_return; }
QCoro::Task<> AppState::_clearLocalCardState() { co_return; }
void AppState::_startCardCatalog() {}
void AppState::_resetCardsForTests() {}
