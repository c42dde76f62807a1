/*
 * Windows is settled at build time, test mode at the first isTest() call.
 */
#include "services/platform_native.h"

#include <QtGlobal>

bool Platform::isWindows() {
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

bool Platform::isTest() {
    static const bool v = qEnvironmentVariableIsSet("TOVRA_TEST");
    return v;
}
