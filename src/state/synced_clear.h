#pragma once
// How a synced document is cleared at sign-out or an account switch.

struct SyncedClearOptions {
    // Changes that could not reach the account wait for its next sign-in.
    bool keepUnsynced = true;
    // Try to push pending changes first (false when the caller just did).
    bool pushFirst = true;
};
