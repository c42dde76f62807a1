#pragma once
// Start-up wiring of the calendar and the daily check-in: the calendar
// becomes the assistant's calendar and syncs at every sign-in, and the
// check-in store gets its activity sources (planner, focus timer, ledger, mixer).

// Called once from main, before the root view.
void installDailyServices();
