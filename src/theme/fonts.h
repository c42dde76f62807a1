#pragma once
// The app's two font families and their fallback lists. "RoundedCN" (the
// interface) and "XiaolaiMono" (figures) are the app's own names; no face of
// those names ships, so each list carries a free stand-in right after the
// name, and installTovraFonts() also maps the bare names onto them.

#include <QString>
#include <QStringList>

namespace TovraFonts {

inline const QString ui = QStringLiteral("RoundedCN");
inline const QString figures = QStringLiteral("XiaolaiMono");

// "RoundedCN" and its stand-in "LXGW WenKai", "Noto Sans SC", "Noto Sans
// CJK SC", "PingFang SC", "Microsoft YaHei", "Segoe UI", colour emoji.
QStringList uiFamilies();
// The same list without "Segoe UI".
QStringList nativeUiFamilies();
// "XiaolaiMono" and its stand-in "LXGW WenKai Mono", then uiFamilies().
QStringList figureFamilies();

}  // namespace TovraFonts

// Call once after the QApplication exists and before the first window. It
// opens no face: each is opened when text first needs it (the figures' and
// the emoji's faces are no start-up's business).
void installTovraFonts();

// The faces the names resolve to after installTovraFonts() (opens them).
struct TovraFontReport {
    QString ui;
    QString figures;
    QString emoji;
};
TovraFontReport tovraFontReport();
