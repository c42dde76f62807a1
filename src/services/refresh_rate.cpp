/*
 * Counts the holders of the high refresh rate: the first acquire sets the flag, the last release
 * clears it, and an unmatched release changes nothing.
 */
#include "services/refresh_rate.h"

namespace {
int g_holders = 0;
bool g_high = false;
}  // namespace

void RefreshRate::acquire() {
    if (++g_holders == 1) g_high = true;
}

void RefreshRate::release() {
    if (g_holders <= 0) return;
    if (--g_holders == 0) g_high = false;
}

int RefreshRate::holders() { return g_holders; }
bool RefreshRate::highRequested() { return g_high; }

QCoro::Task<> TovraOrientation::sync() { co_return; }

QCoro::Task<bool> copyImageToClipboard(const QByteArray&) { co_return false; }
