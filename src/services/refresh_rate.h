#pragma once
// Holders of the high display refresh rate. Only phones can switch it; the
// count is kept everywhere so callers need no platform checks.

#include <QCoro/QCoroTask>
#include <QByteArray>

class RefreshRate {
public:
    static void acquire();
    static void release();
    static int holders();
    static bool highRequested();
};

class TovraOrientation {
public:
    // Applies the orientation policy on iOS; nothing elsewhere.
    static QCoro::Task<> sync();
};

// Whether the picture is now on the clipboard. The desktop build answers
// false and copies nothing; callers show their own fallback message.
QCoro::Task<bool> copyImageToClipboard(const QByteArray& bytes);
