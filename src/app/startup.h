#pragma once
// Start-up steps shared by main, the snapshot tool and the start-up benchmark.

#include <QtGlobal>

class QApplication;
class QWidget;

inline constexpr int kImageCacheCount = 180;
inline constexpr qint64 kImageCacheBytes = 100663296;  // 96 MiB

// zh_CN first, en_US second; Qt's own texts translated.
void installLocale(QApplication& app);
// 1200 x 720, centred, at least 780 x 560, faded in over 160 ms.
void prepareDesktopWindow(QWidget& window);
void startWarmUps(QWidget& root);
// With TOVRA_STARTUP_PROBE set, the first finished paint of the window
// prints "tovra-startup first-frame" on stderr (the start-up benchmark times
// a fresh process up to that line).
void probeFirstFrame(QWidget& window);
