#pragma once
// The daily sign's built-in tables and the day's pick. The back end (or a
// local draw) only decides a level 0-7 and maybe a slot; these tables turn
// that into a whole sign, the same one for the same user, day, level and
// redraw state.

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <optional>

// One sign as shown.
struct Fortune {
    QString level;  // "上上签" … "下下签"
    QString title;
    QString text;
    QString yi;  // items joined by "、"
    QString ji;
    quint32 color = 0;  // ARGB
    QList<int> lucky;
    QStringList poem;
    std::optional<QString> festival;
    std::optional<int> levelIndex;
    std::optional<QString> kind;
    std::optional<QString> step;
    int serial = 0;  // 1..kFortunePoolSize for picked cards
    std::optional<QString> cardId;
    bool operator==(const Fortune&) const = default;
};

// One card of the pool.
struct SignCard {
    QStringView id;
    QStringView kind;
    QStringView title;
    QStringView text;
    QStringView yi;
    QStringView ji;
    QStringView step;
    std::array<QStringView, 2> poem;
};

inline constexpr int kFortuneLevelCount = 8;
inline constexpr int kCardsPerLevel = 6;

// Eight lists of six, in level order.
extern const std::array<std::array<SignCard, kCardsPerLevel>, kFortuneLevelCount> kSignCards;

// The size of the whole pool (48).
inline constexpr int kFortunePoolSize = [] {
    int n = 0;
    for (int i = 0; i < kFortuneLevelCount; ++i) n += kCardsPerLevel;
    return n;
}();

// The eight level rows, index = level.
extern const QList<Fortune> kFortuneLevels;

// Festival id (as festivalIdOf gives it) -> its fixed sign.
extern const QHash<QString, Fortune> kFestivalFortunes;

// The label of a card kind; any other key, and none, is "随手签".
QString fortuneKindLabel(const std::optional<QString>& kind);

// The day's sign for a level. userKey is the account name or "guest";
// redrawMark is 1 once today's redraw has been used; a slot fixed by the
// back end overrides the hash.
Fortune fortuneForDay(int level, const QDate& date, const QString& userKey, int redrawMark,
                      std::optional<int> slot);

namespace FortuneDetail {
// 31-bit FNV-1a over UTF-16 code units (the empty text gives the basis 0x811C9DC5).
quint32 _fortuneHash(QStringView text);
// Whole days from 2020-01-01 to the date's calendar day.
qint64 _daySerial(const QDate& date);
}  // namespace FortuneDetail
