#pragma once

// Ends the process once the application object is gone. The libraries'
// finalisers are skipped on purpose: the Qt we build on starts its threads
// detached, so a pool thread told to stop when its pool went may still be
// freeing its thread data while exit() destroys what that data points at (a
// rare "double free" at exit under load). Everything of ours has ended by
// then: the preferences close with the application object.
[[noreturn]] void endProcess(int code);

// A sanitized build's leak check, now and once (a later one, and the one at
// exit, do nothing). Run while the application object stands, work still in
// flight (a timer, a request) is reachable from the event loop that would
// have ended it; what was dropped is not. Does nothing in other builds.
void checkLeaksNow();
