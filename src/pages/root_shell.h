#pragma once
// Flags of the root shell that start-up sets before the shell exists.

class RootShell {
public:
    // Set when a sign-in is seen after start: the shell, once made, forces
    // the account sync of the planner, ledger and calendar stores.
    static bool& pendingAccountSync() {
        static bool v = false;
        return v;
    }
};
