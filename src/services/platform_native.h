#pragma once
// Platform flags, computed once. The desktop paths of the app are the same on
// Windows and Linux; phone-only behaviour is switched off by these flags.

class Platform {
public:
    static bool isWindows();
    static bool isDesktop() { return true; }
    static bool isIOS() { return false; }
    static bool isAndroid() { return false; }
    // True when the test harness runs the process (TOVRA_TEST set).
    static bool isTest();
};
