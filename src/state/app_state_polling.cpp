// Unread count and new-post polling while signed in and in the foreground.
#include "state/app_state.h"

void AppState::_startNotifyPolling() {}
void AppState::_stopNotifyPolling() {
    if (m_notifyTimer) m_notifyTimer->stop();
}
void AppState::_refreshOnForeground() {}
void AppState::_resetPollingForTests() {}
