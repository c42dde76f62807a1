#include "theme/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace {

const QString _emoji = QStringLiteral("Noto Color Emoji");

// The faces that stand in for the app's own names on this system, placed
// right after the name they replace. Qt tries every listed family before any
// substitution, so the stand-ins must be in the list itself.
const QStringList _uiFaces{QStringLiteral("LXGW WenKai")};
const QStringList _figureFaces{QStringLiteral("LXGW WenKai Mono")};

QStringList _interface(bool withSegoe) {
    // "Noto Sans CJK SC" is the name Debian gives the face that other
    // systems call "Noto Sans SC".
    QStringList l = QStringList{TovraFonts::ui} + _uiFaces;
    l << QStringLiteral("Noto Sans SC") << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("PingFang SC")
      << QStringLiteral("Microsoft YaHei");
    if (withSegoe) l << QStringLiteral("Segoe UI");
    l << _emoji;
    return l;
}

QString _resolve(const QStringList& families) {
    QFont f;
    f.setFamilies(families);
    return QFontInfo(f).family();
}

}  // namespace

namespace TovraFonts {

QStringList uiFamilies() { return _interface(true); }
QStringList nativeUiFamilies() { return _interface(false); }
QStringList figureFamilies() { return QStringList{figures} + _figureFaces + _interface(true); }

}  // namespace TovraFonts

void installTovraFonts() {
    const QStringList have = QFontDatabase::families();
    auto present = [&](const QStringList& faces) {
        QStringList out;
        for (const QString& f : faces)
            if (have.contains(f, Qt::CaseInsensitive)) out << f;
        return out;
    };
    // For code and style sheets that name only the app's family.
    QFont::removeSubstitutions(TovraFonts::ui);
    QFont::removeSubstitutions(TovraFonts::figures);
    QFont::insertSubstitutions(TovraFonts::ui, present(_uiFaces));
    QFont::insertSubstitutions(TovraFonts::figures, present(_figureFaces));
}

TovraFontReport tovraFontReport() {
    return {_resolve(TovraFonts::uiFamilies()), _resolve(TovraFonts::figureFamilies()), _resolve({_emoji})};
}
