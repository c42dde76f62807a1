/*
 * Checks the fixed data behind the word games: the poem corpus with its line matching, and the
 * idiom bank with the pronunciation table that decides which idioms may follow each other. Exact
 * counts and positions pin the tables, so an edit to the data has to be matched here. The bank is
 * checked twice, first as a chain in which any shared sound will do, then with the reading each
 * opening character really has in its idiom. Another test works out the sound rule on its own from
 * the readings and compares it with hitNeed() over many pairs of characters.
 */
#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <algorithm>
#include <iterator>
#include <string>

#include "games/idiom_bank.h"
#include "games/poems.h"

using namespace Qt::StringLiterals;

TEST(PoemCorpusTest, RowsAndMendedTitles) {
    const auto& rows = poemCorpus();
    ASSERT_EQ(rows.size(), 184);
    QSet<QString> distinct;
    for (const PoemLine& p : rows) {
        // The separator keeps the three fields from running into each other, so two rows count as
        // equal only when line, poet and title all agree.
        distinct.insert(p.line + u'|' + p.poet + u'|' + p.title);
        EXPECT_FALSE(p.title.isEmpty());
        // The bound shuts out Latin letters, spaces, the middle dot and title marks such as 《,
        // which all lie below U+4E00.
        for (const QChar c : p.title) EXPECT_TRUE(c.unicode() >= 0x4E00) << p.title.toStdString();
    }
    EXPECT_EQ(distinct.size(), 178);
    EXPECT_EQ(rows[0].line, u"花间一壶酒，独酌无相亲"_s);
    EXPECT_EQ(rows[78].title, u"送元二使安西"_s);
    EXPECT_EQ(rows[114].title, u"送元二使安西"_s);
    EXPECT_EQ(rows[19].line, u"举头望明月，低头思故乡"_s);
    // Row numbers here start at 1, hence the a - 1 below: the pair 20 and 172 means rows[19] and
    // rows[171]. Six pairs match the difference between 184 rows and 178 distinct ones.
    const std::pair<int, int> twins[] = {{1, 82}, {17, 99}, {19, 118}, {20, 172}, {56, 163}, {102, 157}};
    for (const auto& [a, b] : twins) EXPECT_EQ(rows[a - 1].line, rows[b - 1].line) << a;
}

TEST(PoemCorpusTest, KeyAndCanonicalLine) {
    EXPECT_EQ(poemKey(u"举头望明月， 低头思故乡。"_s), u"举头望明月低头思故乡"_s);
    EXPECT_EQ(poemKey(u"abc 12，。"_s), u""_s);
    // Lines are compared by poemKey(), so other punctuation still matches, and containment works
    // both ways: a fragment finds its whole line, and a line with an extra 啊 finds the line inside
    // it. hello and 。，！ have empty keys and must come back unchanged; an empty key is contained in
    // every line and would otherwise match the first row. Text that matches nothing is returned as
    // it is.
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
    // Three entries are repeats; 石破天惊, at 17 and 202 below, is one of them.
    EXPECT_EQ(QSet<QString>(bank.cbegin(), bank.cend()).size(), 437);
    EXPECT_EQ(bank[17], u"石破天惊"_s);
    EXPECT_EQ(bank[202], u"石破天惊"_s);
    EXPECT_EQ(bank[180], u"浓妆淡抹"_s);
    EXPECT_EQ(bank[231], u"画龙点睛"_s);
    // One chain by sound: every entry starts with a sound of the one before.
    for (int i = 1; i < bank.size(); ++i)
        EXPECT_TRUE(IdiomBank::hitNeed(bank[i].left(1), bank[i - 1].right(1))) << i + 1 << ' ' << bank[i].toStdString();
    int longer = 0;
    // Each character is one UTF-16 unit here, so size() counts characters. The four entries found
    // are the sayings listed in the next test.
    for (const QString& idiom : bank) longer += idiom.size() != 4;
    EXPECT_EQ(longer, 4);
    // The bank is accepted without asking the AI, so a misspelling would be taught.
    for (const QString& wrong : {u"也步也趋"_s, u"测隐之心"_s, u"箭拔弩张"_s})
        EXPECT_FALSE(bank.contains(wrong)) << wrong.toStdString();
    for (const QString& right : {u"亦步亦趋"_s, u"恻隐之心"_s, u"剑拔弩张"_s})
        EXPECT_TRUE(bank.contains(right)) << right.toStdString();
    EXPECT_EQ(IdiomBank::overrides().size(), 41);
}

// Stricter than the chain check above, which accepts any shared reading. Here an opening character
// with several readings must link through the one it has in that idiom, so 长驱直入 has to follow a
// chang, not a zhang.
TEST(IdiomBankTest, EveryEntryIsAnIdiomAndEveryLinkHoldsAsItIsRead) {
    const QStringList& bank = IdiomBank::bank();
    const QSet<QString> sayings{u"室雅何须大"_s, u"肥水不流外人田"_s, u"针尖对麦芒"_s, u"塔尖上功德"_s};
    // How each entry whose first character has several readings reads it.
    const QHash<QString, QString> readAs{
        {u"长驱直入"_s, u"chang"_s}, {u"行云流水"_s, u"xing"_s},   {u"长风破浪"_s, u"chang"_s}, {u"长袖善舞"_s, u"chang"_s},
        {u"长年累月"_s, u"chang"_s}, {u"省吃俭用"_s, u"sheng"_s},  {u"重整旗鼓"_s, u"chong"_s}, {u"抹月批风"_s, u"mo"_s},
        {u"得心应手"_s, u"de"_s},    {u"莫可奈何"_s, u"mo"_s},     {u"邪不压正"_s, u"xie"_s},   {u"思贤如渴"_s, u"si"_s},
        {u"莫衷一是"_s, u"mo"_s},    {u"得意洋洋"_s, u"de"_s},     {u"得道多助"_s, u"de"_s},    {u"乐不可支"_s, u"le"_s},
        {u"食不甘味"_s, u"shi"_s},   {u"得陇望蜀"_s, u"de"_s},     {u"若无其事"_s, u"ruo"_s},   {u"行将就木"_s, u"xing"_s},
        {u"塞翁失马"_s, u"sai"_s},   {u"芒刺在背"_s, u"mang"_s},   {u"矜功自伐"_s, u"jin"_s},   {u"艾发衰容"_s, u"ai"_s},
        {u"见义勇为"_s, u"jian"_s},  {u"卒章显志"_s, u"zu"_s},     {u"食古不化"_s, u"shi"_s},   {u"塔尖上功德"_s, u"ta"_s},
    };
    for (int i = 0; i < bank.size(); ++i) {
        const QString& idiom = bank[i];
        SCOPED_TRACE(std::to_string(i + 1) + ' ' + idiom.toStdString());
        EXPECT_TRUE(idiom.size() == 4 || sayings.contains(idiom));
        for (const QChar c : idiom) EXPECT_TRUE(c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5);
        // readings() answers for the first character of the text it is given, after the overrides.
        const QStringList own = IdiomBank::readings(idiom);
        if (own.size() > 1) {
            ASSERT_TRUE(readAs.contains(idiom)) << "a first character with several readings needs its reading here";
            // The reading written in the table must be one the game knows, or the link check below
            // would test a sound that play never uses.
            EXPECT_TRUE(own.contains(readAs[idiom]));
        }
        if (i == 0) continue;
        // value(0) gives an empty string when there is no reading at all, and the next check then
        // fails instead of reading out of range.
        const QString reading = own.size() > 1 ? readAs.value(idiom) : own.value(0);
        // Only the opening character is pinned to one reading; the closing character before it may
        // match through any of its own.
        EXPECT_TRUE(IdiomBank::readings(bank[i - 1].right(1)).contains(reading)) << "after " << bank[i - 1].toStdString();
    }
    // These chain only through a reading the character does not have in them:
    // 抵 is zhǐ in 抵掌, 丁丁 is zhēngzhēng in 伐木丁丁.
    for (const QString& misread : {u"抵掌而谈"_s, u"伐木丁丁"_s}) EXPECT_FALSE(bank.contains(misread)) << misread.toStdString();
}

TEST(IdiomBankTest, NameOnlyReadingsChainNothing) {
    // Readings a character has only in names of people, places and peoples.
    const QHash<QChar, QStringList> nameOnly{
        {u'食', {u"yi"_s}},  {u'单', {u"shan"_s, u"chan"_s}}, {u'仇', {u"qiu"_s}}, {u'区', {u"ou"_s}},   {u'朴', {u"piao"_s}},
        {u'查', {u"zha"_s}}, {u'尉', {u"yu"_s}},   {u'万', {u"mo"_s}},   {u'句', {u"gou"_s}},  {u'盖', {u"ge"_s}},
        {u'秘', {u"bi"_s}},  {u'氏', {u"zhi"_s}},  {u'番', {u"pan"_s}},  {u'员', {u"yun"_s}},  {u'缪', {u"miao"_s}},
        {u'蔚', {u"yu"_s}},  {u'谷', {u"yu"_s}},   {u'顿', {u"du"_s}},   {u'覃', {u"qin"_s}},  {u'繁', {u"po"_s}},
        {u'翟', {u"zhai"_s}}, {u'种', {u"chong"_s}},
    };
    // Closing characters of the bank and the seeds on one side, opening characters of the bank on
    // the other: the pairs that can meet when play stays within the bank.
    QSet<QChar> needs, starts;
    for (const QString& idiom : IdiomBank::bank()) {
        needs.insert(idiom.back());
        starts.insert(idiom.front());
    }
    for (const QString& seed : IdiomBank::seeds()) needs.insert(seed.back());
    for (auto it = nameOnly.cbegin(); it != nameOnly.cend(); ++it) {
        // Makes sure the dictionary really lists each name reading; otherwise its exclusion would
        // be tested on nothing.
        for (const QString& r : it.value())
            EXPECT_TRUE(IdiomBank::dictionaryReadings(it.key()).contains(r)) << QString(it.key()).toStdString() << ' ' << r.toStdString();
        // Added to both sides, so these characters are tried even where no idiom begins or ends
        // with them.
        needs.insert(it.key());
        starts.insert(it.key());
    }
    int pairs = 0;
    for (const QChar need : needs)
        for (const QChar start : starts) {
            const QStringList a = IdiomBank::readings(QString(need)), b = IdiomBank::readings(QString(start));
            // The expected result, computed without hitNeed(): a shared reading counts only if it
            // is name-only for neither character. 食 and 一 share yi, but 食 has it only in names, so
            // 一 may not follow 食.
            const bool heard = std::any_of(a.cbegin(), a.cend(), [&](const QString& r) {
                return b.contains(r) && !nameOnly.value(need).contains(r) && !nameOnly.value(start).contains(r);
            });
            pairs += heard;
            EXPECT_EQ(IdiomBank::hitNeed(QString(start), QString(need)), heard)
                << QString(need).toStdString() << " -> " << QString(start).toStdString();
        }
    // If no pair matched, the comparison above could pass with everything false, so a good number
    // of real links is required.
    EXPECT_GT(pairs, 400);
}

TEST(IdiomBankTest, EverySeedHasAFollowUpInTheBank) {
    const QStringList& bank = IdiomBank::bank();
    for (const QString& seed : IdiomBank::seeds()) {
        // The seed itself does not count, since the game treats it as already used. With a
        // follow-up in the bank, the player's first move is possible without any AI verdict.
        const bool followed = std::any_of(bank.cbegin(), bank.cend(), [&](const QString& idiom) {
            return idiom != seed && IdiomBank::hitNeed(idiom.left(1), seed.right(1));
        });
        EXPECT_TRUE(followed) << seed.toStdString();
    }
}

TEST(IdiomBankTest, ReadingsFromTheTable) {
    // Sorting makes the comparison independent of the order in which the table lists the readings.
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    // Modern readings only: the historical field's he/jie/kai for 渴 are gone.
    EXPECT_EQ(sorted(IdiomBank::dictionaryReadings(u'行')), (QStringList{u"hang"_s, u"xing"_s}));
    EXPECT_EQ(IdiomBank::dictionaryReadings(u'渴'), QStringList{u"ke"_s});
    EXPECT_TRUE(IdiomBank::dictionaryReadings(u'重').contains(u"chong"_s));
    EXPECT_TRUE(IdiomBank::dictionaryReadings(u'重').contains(u"zhong"_s));
    EXPECT_EQ(sorted(IdiomBank::dictionaryReadings(u'长')), (QStringList{u"chang"_s, u"zhang"_s}));
    EXPECT_EQ(sorted(IdiomBank::dictionaryReadings(u'乐')), (QStringList{u"le"_s, u"yue"_s}));
    // ü is written as v, so 绿 is lv and 女 is nv.
    EXPECT_TRUE(IdiomBank::dictionaryReadings(u'绿').contains(u"lv"_s));
    EXPECT_TRUE(IdiomBank::dictionaryReadings(u'A').isEmpty());
    // Overrides keep fewer readings when the dictionary has them all.
    EXPECT_EQ(IdiomBank::readings(u"着急"_s), QStringList{u"zhuo"_s});
    EXPECT_EQ(IdiomBank::readings(u"女"_s), QStringList{u"nv"_s});
    EXPECT_EQ(IdiomBank::readings(u"说"_s), QStringList{u"shuo"_s});
    // Text with no dictionary reading falls back to itself in lower case, while empty text gives
    // no readings and so matches nothing.
    EXPECT_EQ(IdiomBank::readings(u"Ab"_s), QStringList{u"ab"_s});
    EXPECT_TRUE(IdiomBank::readings({}).isEmpty());
}

TEST(IdiomBankTest, NeedLabelAndSoundMatch) {
    EXPECT_EQ(IdiomBank::needLabel({}), u"—"_s);
    EXPECT_EQ(IdiomBank::needLabel(u"长"_s), u"长（chang/zhang）"_s);
    EXPECT_EQ(IdiomBank::needLabel(u"乐"_s), u"乐（le/yue）"_s);
    // The label lists sounds only when more than one is left, and the override leaves 说 with shuo
    // alone.
    EXPECT_EQ(IdiomBank::needLabel(u"说"_s), u"说"_s);
    // What the status pill shows after each seed.
    const std::pair<QString, QString> seedLabels[] = {
        {u"一鸣惊人"_s, u"人"_s}, {u"人山人海"_s, u"海"_s}, {u"画蛇添足"_s, u"足"_s}, {u"守株待兔"_s, u"兔"_s},
        {u"亡羊补牢"_s, u"牢"_s}, {u"掩耳盗铃"_s, u"铃"_s}, {u"刻舟求剑"_s, u"剑"_s}, {u"井底之蛙"_s, u"蛙"_s},
        {u"狐假虎威"_s, u"威"_s}, {u"对牛弹琴"_s, u"琴"_s}, {u"杯弓蛇影"_s, u"影"_s}, {u"望梅止渴"_s, u"渴"_s},
        {u"拔苗助长"_s, u"长（chang/zhang）"_s}, {u"叶公好龙"_s, u"龙"_s}, {u"惊弓之鸟"_s, u"鸟"_s},
        {u"盲人摸象"_s, u"象"_s}, {u"滥竽充数"_s, u"数"_s}, {u"自相矛盾"_s, u"盾"_s}, {u"愚公移山"_s, u"山"_s},
        {u"精卫填海"_s, u"海"_s}, {u"胸有成竹"_s, u"竹"_s}, {u"水到渠成"_s, u"成"_s}, {u"海阔天空"_s, u"空"_s},
        {u"长风破浪"_s, u"浪"_s},
    };
    // The equal count, together with the lookup of each seed below, makes a seed added to the game
    // need a label here.
    ASSERT_EQ(std::size(seedLabels), size_t(IdiomBank::seeds().size()));
    for (const auto& [seed, label] : seedLabels) {
        EXPECT_TRUE(IdiomBank::seeds().contains(seed)) << seed.toStdString();
        EXPECT_EQ(IdiomBank::needLabel(seed.right(1)), label) << seed.toStdString();
    }
    // 税 is refused because shui is not among the readings kept for 说, while 硕 matches through
    // shuo. Empty input has no reading and never hits.
    const struct {
        QString c, need;
        bool hit;
    } cases[] = {
        {u"掌"_s, u"长"_s, true}, {u"常"_s, u"长"_s, true}, {u"月"_s, u"乐"_s, true}, {u"勒"_s, u"乐"_s, true},
        {u"税"_s, u"说"_s, false}, {u"硕"_s, u"说"_s, true}, {u"猫"_s, u"长"_s, false}, {u""_s, u"长"_s, false},
        // Archaic readings no longer chain: 渴 is ke, 鸟 is niao.
        {u"可"_s, u"渴"_s, true},  {u"接"_s, u"渴"_s, false}, {u"开"_s, u"渴"_s, false}, {u"合"_s, u"渴"_s, false},
        {u"掉"_s, u"鸟"_s, false}, {u"袅"_s, u"鸟"_s, true},
    };
    for (const auto& c : cases) EXPECT_EQ(IdiomBank::hitNeed(c.c, c.need), c.hit) << c.c.toStdString();
}
