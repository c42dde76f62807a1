#include "state/app_state.h"

AppState& AppState::instance() {
    static auto* s = new AppState;  // lives for the whole process
    return *s;
}
