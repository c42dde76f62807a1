/*
 * Converts a guest nickname between its full form and the bare text edited in the field.
 */
#include "games/game_guest.h"

#include <QRegularExpression>

QString guestNicknameFieldText(const QString& nickname) {
    QString s = nickname;
    const qsizetype at = s.indexOf(kGuestNicknamePrefix);
    if (at >= 0) s.remove(at, kGuestNicknamePrefix.size());
    return s;
}

std::optional<QString> guestNicknameFromField(const QString& text) {
    // The anchors make the whole trimmed text match, so a single other character rejects it.
    static const QRegularExpression han(QStringLiteral("\\A[\\x{4E00}-\\x{9FA5}]{2,5}\\z"));
    const QString t = text.trimmed();
    if (!han.match(t).hasMatch()) return std::nullopt;
    return kGuestNicknamePrefix + t;
}
