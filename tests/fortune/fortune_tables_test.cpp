// The sign tables and the day's pick, and a lint of the written content.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "fortune/fortune_tables.h"
#include "fortune/fun_signs.h"
#include "support/content_lint.h"
#include "utils/lunar.h"

using namespace Qt::StringLiterals;
using FortuneDetail::_daySerial;
using FortuneDetail::_fortuneHash;

namespace {

// Counts closing marks, not clauses: text without a final mark counts one less, and a doubled mark
// counts twice.
int sentences(QStringView text) {
    int n = 0;
    for (const QChar c : text)
        if (c == u'。' || c == u'！' || c == u'？') ++n;
    return n;
}

}  // namespace

TEST(FortunePick, DaySerialCountsCalendarDaysFrom2020) {
    // The serial is zero-based and goes negative before 2020. 1 March 2020 is 31 + 29 = 60 because
    // of the leap day, and 2025-12-30 is 1827 days for the five years 2020 to 2024 plus 363.
    struct Case { QDate date; qint64 serial; } cases[] = {
        {QDate(2020, 1, 1), 0}, {QDate(2020, 1, 2), 1},     {QDate(2019, 12, 31), -1},
        {QDate(2020, 3, 1), 60}, {QDate(2025, 12, 30), 2190}, {QDate(2026, 12, 15), 2540},
    };
    for (const auto& c : cases) EXPECT_EQ(_daySerial(c.date), c.serial) << c.date.toString().toStdString();
}

TEST(FortunePick, HashIsThirtyOneBitFnv1a) {
    // The 31-bit result is the usual 32-bit FNV-1a without its top bit: for "a", 3826002220 -
    // 2147483648 = 1678518572. The longer rows show the key that the pick hashes: user, day
    // serial, level and redraw mark, joined by bars.
    struct Case { QString text; quint32 hash; } cases[] = {
        {u""_s, 2166136261u},  // the basis: no step ran, so no mask
        {u"a"_s, 1678518572u},
        {u"guest|2190|3|0"_s, 1931257156u},
        {u"guest|2190|3|1"_s, 1948034775u},
        {u"小明|2190|3|0"_s, 1532139505u},
    };
    for (const auto& c : cases) EXPECT_EQ(_fortuneHash(c.text), c.hash) << c.text.toStdString();
    // Any non-empty text must stay below 2 to the 31st; the empty text above is larger because the
    // mask belongs to the per-character step.
    EXPECT_LT(_fortuneHash(u"任意一段很长的文字，用来看掩码"_s), 0x80000000u);
}

TEST(FortunePick, CardFollowsUserDayLevelRedrawAndSlot) {
    const QDate day(2025, 12, 30);  // serial 2190
    // Without a slot the index is the hash mod 6; with one it is the slot wrapped into 0 to 5, and
    // the hash plays no part. The serial is level * 6 + index + 1, so level 3 with index 4 gives
    // 23 and level 7 with index 5 gives 48, the last card.
    struct Case { int level; QString user; int redraw; std::optional<int> slot; QString cardId; int serial; } cases[] = {
        {3, u"guest"_s, 0, std::nullopt, u"xj-05"_s, 23},  // hash 1931257156 mod 6 = 4
        {3, u"guest"_s, 1, std::nullopt, u"xj-04"_s, 22},  // the redraw mark changes the key
        {3, u"小明"_s, 0, std::nullopt, u"xj-02"_s, 20},
        {3, u"guest"_s, 0, 7, u"xj-02"_s, 20},              // slot 7 -> index 1
        {3, u"guest"_s, 0, -1, u"xj-06"_s, 24},             // a negative slot counts from the end
        {3, u"guest"_s, 0, 0, u"xj-01"_s, 19},
        {7, u"guest"_s, 0, 5, u"xx-06"_s, 48},
        {0, u"guest"_s, 0, 0, u"ss-01"_s, 1},
        {-4, u"guest"_s, 0, 2, u"ss-03"_s, 3},  // clamped to level 0
        {12, u"guest"_s, 0, 2, u"xx-03"_s, 45}, // clamped to level 7
    };
    for (const auto& c : cases) {
        const Fortune f = fortuneForDay(c.level, day, c.user, c.redraw, c.slot);
        EXPECT_EQ(f.cardId, c.cardId) << c.level << " " << c.user.toStdString() << " " << c.redraw;
        EXPECT_EQ(f.serial, c.serial) << c.cardId.toStdString();
    }
    // The same inputs always give the same sign.
    EXPECT_EQ(fortuneForDay(5, day, u"guest"_s, 0, std::nullopt), fortuneForDay(5, day, u"guest"_s, 0, std::nullopt));
}

TEST(FortunePick, SignTakesLevelLooksAndCardWords) {
    // Slot 0 fixes the card, so the words can be written out. The level's name, colour and lucky
    // numbers come together with the title, poem, kind and step of that one card in a single
    // value.
    const Fortune f = fortuneForDay(7, QDate(2026, 12, 15), u"guest"_s, 0, 0);
    EXPECT_EQ(f.level, u"下下签"_s);
    EXPECT_EQ(f.color, 0xFF4A3F38u);
    EXPECT_EQ(f.lucky, (QList<int>{2, 5, 9}));
    EXPECT_EQ(f.title, u"闭户"_s);
    EXPECT_EQ(f.yi, u"独处、收拾房间、早睡"_s);
    EXPECT_EQ(f.poem, (QStringList{u"风雨来时先闭户"_s, u"炉上有水且温茶"_s}));
    EXPECT_EQ(f.kind, u"rest"_s);
    EXPECT_EQ(f.step, u"把手机调静音，扣在抽屉里一小时"_s);
    EXPECT_EQ(f.levelIndex, 7);
    EXPECT_FALSE(f.festival);
}

TEST(FortunePick, KindLabels) {
    // An unknown kind and a missing one share the label 随手签. The card test below relies on that to
    // spot a card whose kind is not in the table.
    struct Case { std::optional<QString> kind; QString label; } cases[] = {
        {u"money"_s, u"钱袋签"_s}, {u"career"_s, u"事业签"_s}, {u"tiny"_s, u"小事签"_s},
        {u"unknown"_s, u"随手签"_s}, {std::nullopt, u"随手签"_s},
    };
    for (const auto& c : cases) EXPECT_EQ(fortuneKindLabel(c.kind), c.label);
}

TEST(FortunePick, FestivalSignsAreFixedRowsOnTheirDays) {
    EXPECT_EQ(kFestivalFortunes.size(), 12);
    QSet<QString> tableIds;
    // The day table holds the ids as Latin-1 text, so they are converted before being compared
    // with the keys of the sign table.
    for (const FestivalDay& d : kFestivalDays) tableIds.insert(QString::fromLatin1(d.id));
    for (auto it = kFestivalFortunes.cbegin(); it != kFestivalFortunes.cend(); ++it) {
        const Fortune& f = it.value();
        // A sign is looked up by the id that its date gives, so a key that is absent from the day
        // table could not come up on any date.
        EXPECT_TRUE(tableIds.contains(it.key())) << "never drawn: " << it.key().toStdString();
        EXPECT_TRUE(f.festival && !f.festival->isEmpty());
        // A festival sign has no level, kind, step or card. Code that reads these fields needs a
        // fallback, as the cache key and the fallback step have with level 0. Its serial of 0
        // keeps it apart from the pool's 1 to 48.
        EXPECT_FALSE(f.levelIndex || f.kind || f.step || f.cardId);
        EXPECT_EQ(f.serial, 0);
        EXPECT_EQ(f.lucky.size(), 3);
        EXPECT_EQ(f.poem.size(), 2);
    }
    // 17 February 2026 is the first day of the lunar year, so this goes from a calendar date
    // through the id to the sign.
    const auto spring = festivalIdOf(QDate(2026, 2, 17));
    ASSERT_TRUE(spring);
    EXPECT_EQ(kFestivalFortunes.value(*spring).festival, u"春节"_s);
    EXPECT_EQ(kFestivalFortunes.value(*spring).title, u"瑞启新元"_s);
    EXPECT_FALSE(kFestivalFortunes.contains(u"nosuchday"_s));
}

TEST(SignContent, CardPoolIsCompleteAndDistinct) {
    // Indexed by level, so the order here must follow kFortuneLevels. A card's id is this prefix
    // plus its place in the row: level 3, index 4 is xj-05.
    static const QStringList prefixes = {u"ss"_s, u"sj"_s, u"zj"_s, u"xj"_s, u"zp"_s, u"mj"_s, u"xq"_s, u"xx"_s};
    EXPECT_EQ(kFortunePoolSize, 48);
    ASSERT_EQ(kFortuneLevels.size(), 8);
    // These sets live across all levels, so a repeat is found between any two cards of the pool
    // and not just within one level.
    QSet<QString> ids, texts, poems, yis, jis, titles;
    int count = 0;
    for (int level = 0; level < kFortuneLevelCount; ++level) {
        EXPECT_EQ(kFortuneLevels[level].levelIndex, level);
        // Asserted, because the inner loop indexes six cards without a further check.
        ASSERT_EQ(kSignCards[size_t(level)].size(), 6u);
        for (int i = 0; i < 6; ++i) {
            const SignCard& c = kSignCards[size_t(level)][size_t(i)];
            const QString id = c.id.toString();
            ++count;
            EXPECT_EQ(id, prefixes[level] + u"-0"_s + QString::number(i + 1));
            // The fallback label means that the kind was not recognised, so a misspelt kind fails
            // here.
            EXPECT_NE(fortuneKindLabel(c.kind.toString()), u"随手签"_s) << id.toStdString();
            EXPECT_FALSE(c.title.isEmpty() || c.title.size() > 3) << id.toStdString();
            EXPECT_FALSE(c.step.isEmpty()) << id.toStdString();
            // Two or three sentences; two of the given lowest cards have four.
            const int n = sentences(c.text);
            // Level 7 may have four sentences, the other levels at most three. The text must also
            // end in a full stop, though ！ and ？ count as sentence ends before that.
            EXPECT_TRUE(n >= 2 && n <= (level == 7 ? 4 : 3) && c.text.endsWith(u'。')) << id.toStdString();
            for (QStringView line : {c.yi, c.ji}) {
                // Items are separated by 、 alone; a comma typed in its place would lower the count
                // and fail.
                const QStringList items = line.toString().split(u'、');
                // The given xx-05 keeps four don'ts; every card written here has three.
                const int want = id == u"xx-05" && line == c.ji ? 4 : 3;
                EXPECT_EQ(items.size(), want) << id.toStdString();
                for (const QString& item : items) EXPECT_FALSE(item.trimmed().isEmpty()) << id.toStdString();
            }
            for (QStringView p : c.poem) {
                // A poem line has seven characters and no punctuation to spare. It is checked
                // before it is inserted, so the two lines of one card may not be equal either.
                EXPECT_EQ(p.size(), 7) << id.toStdString() << " " << p.toString().toStdString();
                EXPECT_FALSE(poems.contains(p.toString())) << "repeated line " << p.toString().toStdString();
                poems.insert(p.toString());
            }
            for (QStringView t : {c.text, c.yi, c.ji})
                EXPECT_TRUE(contentlint::genderedPronouns(t.toString()).isEmpty()) << id.toStdString();
            // The checks come before the inserts below, otherwise a card would be reported as a
            // repeat of itself.
            EXPECT_FALSE(ids.contains(id) || texts.contains(c.text.toString()) || yis.contains(c.yi.toString()) ||
                         jis.contains(c.ji.toString()) || titles.contains(c.title.toString()))
                << "repeated " << id.toStdString();
            ids.insert(id);
            texts.insert(c.text.toString());
            yis.insert(c.yi.toString());
            jis.insert(c.ji.toString());
            titles.insert(c.title.toString());
        }
    }
    EXPECT_EQ(count, kFortunePoolSize);
}

TEST(SignContent, FunSignsAreCompleteAndDistinct) {
    ASSERT_EQ(kFunSigns.size(), 80u);
    QSet<QString> ids, titles, texts, lines, categories;
    static const QRegularExpression idShape(u"^([a-z]+)-([1-5])$"_s);
    for (size_t i = 0; i < kFunSigns.size(); ++i) {
        const FunSign& s = kFunSigns[i];
        const std::string id = s.id.toString().toStdString();
        // Signs lie in runs of five per category, and this is the head of the run: for i = 7 it is
        // entry 5. The sign's own number is then 7 % 5 + 1 = 3.
        const FunSign& first = kFunSigns[i - i % 5];
        EXPECT_EQ(s.category, first.category) << id;
        const auto m = idShape.match(s.id.toString());
        // Asserted, since the captures read next would be empty without a match.
        ASSERT_TRUE(m.hasMatch()) << id;
        EXPECT_EQ(m.captured(2).toInt(), int(i % 5) + 1) << id;
        // The letters before the dash must match those of the run's head, so a sign placed in the
        // wrong run fails even when its number fits.
        EXPECT_EQ(m.captured(1), first.id.toString().section(u'-', 0, 0)) << id;
        EXPECT_TRUE(s.title.size() >= 3 && s.title.size() <= 5) << id;
        for (QStringView l : {s.line1, s.line2}) {
            EXPECT_TRUE(l.size() >= 5 && l.size() <= 8) << id << " " << l.toString().toStdString();
            EXPECT_FALSE(lines.contains(l.toString())) << "repeated line " << l.toString().toStdString();
            lines.insert(l.toString());
        }
        const int n = sentences(s.text);
        EXPECT_TRUE(n >= 1 && n <= 3) << id;
        EXPECT_TRUE(!s.yi.isEmpty() && s.yi.size() <= 10 && !s.ji.isEmpty() && s.ji.size() <= 10) << id;
        for (QStringView t : {s.text, s.yi, s.ji, s.line1, s.line2})
            EXPECT_TRUE(contentlint::genderedPronouns(t.toString()).isEmpty()) << id;
        EXPECT_FALSE(ids.contains(s.id.toString()) || titles.contains(s.title.toString()) ||
                     texts.contains(s.text.toString()))
            << "repeated " << id;
        ids.insert(s.id.toString());
        titles.insert(s.title.toString());
        texts.insert(s.text.toString());
        categories.insert(s.category.toString());
    }
    // Eighty signs make sixteen runs. Two runs with the same category name would leave the set
    // smaller than the number of runs.
    EXPECT_EQ(categories.size(), kFunSignCategories);
}

TEST(FunSigns, SignOfTheDayCyclesEightyDays) {
    // The index is the day serial mod 80. 21 March 2020 is day 80 and starts over at the first
    // sign; the day before the epoch is -1 and must wrap to the last sign, not to a negative
    // index; day 5 opens the second run.
    struct Case { QDate date; const char16_t* id; } cases[] = {
        {QDate(2020, 1, 1), u"mo-1"}, {QDate(2020, 3, 21), u"mo-1"}, {QDate(2019, 12, 31), u"xue-5"},
        {QDate(2020, 1, 6), u"zao-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(funSignOfDay(c.date).id, QStringView(c.id)) << c.date.toString().toStdString();
}

TEST(FunSigns, ShakeGivesAnotherSign) {
    QStringView current = kFunSigns[0].id;
    // The draw is random, so it is repeated 200 times, with each result passed in as the sign to
    // avoid next.
    for (int i = 0; i < 200; ++i) {
        const FunSign& next = randomFunSign(current);
        ASSERT_NE(next.id, current);
        current = next.id;
    }
}
