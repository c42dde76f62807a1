#include <gtest/gtest.h>

#include <QSet>

#include "games/idiom_bank.h"
#include "games/poems.h"

using namespace Qt::StringLiterals;

TEST(PoemCorpusTest, RowsAndMendedTitles) {
    const auto& rows = poemCorpus();
    ASSERT_EQ(rows.size(), 184);
    QSet<QString> distinct;
    for (const PoemLine& p : rows) {
        distinct.insert(p.line + u'|' + p.poet + u'|' + p.title);
        EXPECT_FALSE(p.title.isEmpty());
        for (const QChar c : p.title) EXPECT_TRUE(c.unicode() >= 0x4E00) << p.title.toStdString();
    }
    EXPECT_EQ(distinct.size(), 178);
    EXPECT_EQ(rows[0].line, u"花间一壶酒，独酌无相亲"_s);
    EXPECT_EQ(rows[78].title, u"送元二使安西"_s);
    EXPECT_EQ(rows[114].title, u"送元二使安西"_s);
    EXPECT_EQ(rows[19].line, u"举头望明月，低头思故乡"_s);
    const std::pair<int, int> twins[] = {{1, 82}, {17, 99}, {19, 118}, {20, 172}, {56, 163}, {102, 157}};
    for (const auto& [a, b] : twins) EXPECT_EQ(rows[a - 1].line, rows[b - 1].line) << a;
}

TEST(PoemCorpusTest, KeyAndCanonicalLine) {
    EXPECT_EQ(poemKey(u"举头望明月， 低头思故乡。"_s), u"举头望明月低头思故乡"_s);
    EXPECT_EQ(poemKey(u"abc 12，。"_s), u""_s);
    const std::pair<QString, QString> cases[] = {
        {u"举头望明月。低头思故乡"_s, u"举头望明月，低头思故乡"_s},
        {u"花落知多少"_s, u"夜来风雨声，花落知多少"_s},
        {u"明月"_s, poemCorpus()[19].line},
        {u"举头望明月，低头思故乡啊"_s, u"举头望明月，低头思故乡"_s},
        {u"hello"_s, u"hello"_s},
        {u"。，！"_s, u"。，！"_s},
        {u"天上掉馅饼"_s, u"天上掉馅饼"_s},
        {u"春花秋月何时了，往事知多少"_s, u"春花秋月何时了，往事知多少"_s},  // row 12 before its "？" twin 78
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(canonicalPoemLine(in), out) << in.toStdString();
    EXPECT_EQ(poemCorpus()[20].line.size(), poemCorpus()[19].line.size());
}

TEST(IdiomBankTest, BankInvariants) {
    EXPECT_EQ(IdiomBank::seeds().size(), 24);
    const QStringList& bank = IdiomBank::bank();
    ASSERT_EQ(bank.size(), 440);
    EXPECT_EQ(bank.first(), u"一鸣惊人"_s);
    EXPECT_EQ(bank.last(), u"联翩而至"_s);
    EXPECT_EQ(QSet<QString>(bank.cbegin(), bank.cend()).size(), 437);
    EXPECT_EQ(bank[17], u"石破天惊"_s);
    EXPECT_EQ(bank[202], u"石破天惊"_s);
    // One chain by sound: every break of the exact-character chain is at 181 and 232.
    QList<int> breaks;
    for (int i = 1; i < bank.size(); ++i) {
        if (bank[i].front() == bank[i - 1].back()) continue;
        breaks.append(i + 1);
        EXPECT_TRUE(IdiomBank::hitNeed(bank[i].left(1), bank[i - 1].right(1))) << bank[i].toStdString();
    }
    EXPECT_EQ(breaks, (QList<int>{181, 232}));
    EXPECT_EQ(bank[180], u"浓妆淡抹"_s);
    EXPECT_EQ(bank[231], u"画龙点睛"_s);
    int longer = 0;
    for (const QString& idiom : bank) longer += idiom.size() != 4;
    EXPECT_EQ(longer, 4);
    EXPECT_EQ(IdiomBank::overrides().size(), 19);
}

TEST(IdiomBankTest, ReadingsFromTheTable) {
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    EXPECT_EQ(sorted(IdiomBank::dictionaryReadings(u'行')), (QStringList{u"hang"_s, u"heng"_s, u"xing"_s}));
    EXPECT_TRUE(IdiomBank::dictionaryReadings(u'重').contains(u"chong"_s));
    EXPECT_TRUE(IdiomBank::dictionaryReadings(u'重').contains(u"zhong"_s));
    EXPECT_EQ(sorted(IdiomBank::dictionaryReadings(u'长')), (QStringList{u"chang"_s, u"zhang"_s}));
    EXPECT_EQ(sorted(IdiomBank::dictionaryReadings(u'乐')), (QStringList{u"le"_s, u"yue"_s}));
    EXPECT_TRUE(IdiomBank::dictionaryReadings(u'绿').contains(u"lv"_s));
    EXPECT_TRUE(IdiomBank::dictionaryReadings(u'A').isEmpty());
    // Overrides keep fewer readings when the dictionary has them all.
    EXPECT_EQ(IdiomBank::readings(u"着急"_s), QStringList{u"zhuo"_s});
    EXPECT_EQ(IdiomBank::readings(u"女"_s), QStringList{u"nv"_s});
    EXPECT_EQ(IdiomBank::readings(u"说"_s), QStringList{u"shuo"_s});
    EXPECT_EQ(IdiomBank::readings(u"Ab"_s), QStringList{u"ab"_s});
    EXPECT_TRUE(IdiomBank::readings({}).isEmpty());
}

TEST(IdiomBankTest, NeedLabelAndSoundMatch) {
    EXPECT_EQ(IdiomBank::needLabel({}), u"—"_s);
    EXPECT_EQ(IdiomBank::needLabel(u"长"_s), u"长（chang/zhang）"_s);
    EXPECT_EQ(IdiomBank::needLabel(u"乐"_s), u"乐（le/yue）"_s);
    EXPECT_EQ(IdiomBank::needLabel(u"说"_s), u"说"_s);
    const struct {
        QString c, need;
        bool hit;
    } cases[] = {
        {u"掌"_s, u"长"_s, true}, {u"常"_s, u"长"_s, true}, {u"月"_s, u"乐"_s, true}, {u"勒"_s, u"乐"_s, true},
        {u"税"_s, u"说"_s, false}, {u"硕"_s, u"说"_s, true}, {u"猫"_s, u"长"_s, false}, {u""_s, u"长"_s, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IdiomBank::hitNeed(c.c, c.need), c.hit) << c.c.toStdString();
}
