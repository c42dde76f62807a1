// Members of the app state that belong to notification polling, card
// credits, the daily draw and the weather place. They grow with those
// features; until then they keep the app state's calls in place.
#include "state/app_state.h"

void AppState::_loadWeatherPlace() {}
QCoro::Task<> AppState::refreshWeatherSoon() { co_return; }
void AppState::_startNotifyPolling() {}
void AppState::_stopNotifyPolling() {
    if (m_notifyTimer) m_notifyTimer->stop();
}
void AppState::_refreshOnForeground() {}
QCoro::Task<> AppState::syncCardsFromCloud() { co_return; }
QCoro::Task<> AppState::_clearLocalCardState() { co_return; }
QCoro::Task<> AppState::_loadCheckin() { co_return; }
void AppState::_startCardCatalog() {}
