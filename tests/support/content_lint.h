#pragma once
// Checks on the shipped written content shared by the test programs.

#include <QString>
#include <algorithm>
#include <QStringList>

namespace contentlint {

// Every 他 or 她 in the text, with a little context around it. The texts speak
// of the partner as 对方 or TA; only 其他 ("other") and 他人 ("others") may use the
// character, since neither refers to a person of one gender.
inline QStringList genderedPronouns(const QString& text) {
    QStringList found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QChar(0x4ED6) && c != QChar(0x5979)) continue;  // 他, 她
        if (c == QChar(0x4ED6)) {
            if (i > 0 && text[i - 1] == QChar(0x5176)) continue;                // 其他
            if (i + 1 < text.size() && text[i + 1] == QChar(0x4EBA)) continue;  // 他人
        }
        found << text.mid(std::max<qsizetype>(0, i - 8), 16);
    }
    return found;
}

}  // namespace contentlint
