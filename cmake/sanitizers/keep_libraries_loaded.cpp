// Linked into the web page tests of a sanitized build only. The GL drivers
// and Chromium's helpers that the virtual display loads are unloaded at
// exit, before LeakSanitizer runs, so what their globals still held looks
// leaked and comes from no known module. Kept loaded, it stays reachable and
// a leak of ours is still reported with its stack.
extern "C" int dlclose(void*) { return 0; }
