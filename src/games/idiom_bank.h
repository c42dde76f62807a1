#pragma once
// The idiom-chain game's data and sound rules: the 24 seed idioms, the
// 440-entry bank (one chain by sound), the reading overrides, and the
// readings of a character from the Unihan-derived table in the assets.

#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>

namespace IdiomBank {

const QStringList& seeds();
const QStringList& bank();
// The readings kept for a character when the dictionary has them all.
const QHash<QChar, QStringList>& overrides();

// Every toneless reading of a character (ü as v), in the table's order;
// empty for a character it does not know.
QStringList dictionaryReadings(QChar c);

// The readings of a text's first character: the overrides when the
// dictionary has every one of them, else the dictionary's; the text itself
// in lower case when the dictionary has none.
QStringList readings(const QString& text);
// "—", the character alone, or "乐（le/yue）" with the readings sorted.
QString needLabel(const QString& need);
// Whether c shares a reading with the needed character.
bool hitNeed(const QString& c, const QString& need);

}  // namespace IdiomBank
