// What the sign dialog's faces show, as tables: the step block's four
// states, the redraw offer, the reflection row, the scroll line, tags and
// texts by day, the cat sticker, and the numbers of the effects.
#include <gtest/gtest.h>

#include <QFile>

#include "checkin/checkin_models.h"
#include "fortune/sign_faces.h"
#include "utils/lunar.h"

using namespace Qt::StringLiterals;

namespace {

// Every entry gets the same date, so tests that need several days overwrite it afterwards. The
// status defaults to pending, which leaves the step open unless a case passes u"done".
CheckinDayEntry signFacesEntry(const QString& kind, const QString& step, const QString& status = u"pending"_s) {
    CheckinDayEntry e;
    e.date = u"2026-12-15"_s;
    e.kind = kind;
    e.actionText = step;
    e.actionStatus = status;
    return e;
}

// The serial defaults to 3 and matters only to the footer test, which passes its own. The kind is
// what the step block falls back on when the day has no stored entry.
Fortune signFacesFortune(const QString& kind, int serial = 3) {
    Fortune f;
    f.level = u"中吉签"_s;
    f.kind = kind;
    f.serial = serial;
    return f;
}

}  // namespace

TEST(SignFaces, TheStepBlockHasFourStates) {
    using S = SignStepView::State;
    // Each row holds the inputs of one call and the four things expected back. kind goes into the
    // fortune, not into the entry, so a row can give the two different kinds: in "stored text
    // wins" the entry says money and the fortune study, and the button follows the entry.
    struct Case {
        const char* what;
        std::optional<CheckinDayEntry> today;
        QString kind, reading;
        // linked and reflection are the last two arguments of signStepView. With linked off the
        // money step turns from openAuto to openManual, and with reflection off the heart step
        // does the same. The button text stays as it was in both cases, so only the state and the
        // pill move.
        bool linked, reflection;
        S state;
        const char16_t* pill;
        const char16_t* text;
        const char16_t* button;
    } cases[] = {
        {"no text yet", std::nullopt, u"study"_s, u""_s, true, true, S::solving, u"解签中", u"", u"专注十分钟"},
        {"reading's step, route", std::nullopt, u"study"_s, u" 洗三个杯子 "_s, true, true, S::openAuto, u"自动盖章", u"洗三个杯子", u"专注十分钟"},
        {"stored text wins", signFacesEntry(u"money"_s, u"记下早饭"_s), u"study"_s, u"洗杯子"_s, true, true, S::openAuto, u"自动盖章", u"记下早饭", u"记一笔"},
        {"done", signFacesEntry(u"money"_s, u"记下早饭"_s, u"done"_s), u"money"_s, u""_s, true, true, S::done, u"已完成", u"记下早饭", u"记一笔"},
        {"manual plan", signFacesEntry(u"tiny"_s, u"擦桌子"_s), u"tiny"_s, u""_s, true, true, S::openManual, u"待完成", u"擦桌子", u"我自己完成了"},
        {"linked actions off", signFacesEntry(u"money"_s, u"记账"_s), u"money"_s, u""_s, false, true, S::openManual, u"待完成", u"记账", u"记一笔"},
        {"note plan, reflection on", signFacesEntry(u"heart"_s, u"写一句"_s), u"heart"_s, u""_s, true, true, S::openAuto, u"自动盖章", u"写一句", u"写下来"},
        {"note plan, reflection off", signFacesEntry(u"heart"_s, u"写一句"_s), u"heart"_s, u""_s, true, false, S::openManual, u"待完成", u"写一句", u"写下来"},
        {"unknown kind", signFacesEntry(u"whatever"_s, u"走走"_s), u"tiny"_s, u""_s, true, true, S::openManual, u"待完成", u"走走", u"我自己完成了"},
    };
    for (const auto& k : cases) {
        // The reading's step is used only when there is no stored entry, and it is trimmed: "
        // 洗三个杯子 " comes out without its spaces. With neither an entry nor a reading the state is
        // solving and the text is empty, yet the plan still supplies a button.
        const SignStepView v = signStepView(k.today, signFacesFortune(k.kind), k.reading, k.linked, k.reflection);
        EXPECT_EQ(v.state, k.state) << k.what;
        EXPECT_EQ(v.pill, QString::fromUtf16(k.pill)) << k.what;
        EXPECT_EQ(v.text, QString::fromUtf16(k.text)) << k.what;
        EXPECT_EQ(v.plan.buttonText, QString::fromUtf16(k.button)) << k.what;
    }
}

TEST(SignFaces, TheRedrawOfferReadsByItsState) {
    using S = SignTransferView::State;
    // used outranks ready: the row with both set still reads as used, so a redraw that is ready is
    // not offered again on the same day.
    struct Case { bool used, ready; S state; const char16_t* label; } cases[] = {
        {true, false, S::used, u"今日转运已用 · 明天再来"},
        {true, true, S::used, u"今日转运已用 · 明天再来"},
        {false, true, S::ready, u"转运 · 再抽一签"},
        {false, false, S::offer, u"找 ZuZu 分享好事 · 换一签"},
    };
    for (const auto& k : cases) {
        const SignTransferView v = signTransferView(k.used, k.ready);
        EXPECT_EQ(v.state, k.state);
        EXPECT_EQ(v.label, QString::fromUtf16(k.label));
        // The explanation's wording is left free; a state only has to have one.
        EXPECT_FALSE(v.explanation.isEmpty());
    }
}

TEST(SignFaces, TheReflectionRowAndTheScrollLine) {
    CheckinDayEntry open = signFacesEntry(u"tiny"_s, u"走走"_s);
    CheckinDayEntry quiet = open;
    // A set update time is what marks the reflection as written. The three entries are copied one
    // from the other, so each differs from the last only in the reflection fields set here.
    quiet.reflectionUpdatedAt = 1;
    quiet.reflectionMood = u"unrated"_s;
    CheckinDayEntry noted = quiet;
    noted.reflectionMood = u"different"_s;
    // The spaces around the note must be gone in the expected line, where the note follows the
    // mood after a dot. With no note, as in quiet, the line says 只留了落点 in its place.
    noted.reflectionText = u"  去了海边  "_s;
    struct Case { const char* what; std::optional<CheckinDayEntry> e; bool flag; bool visible; const char16_t* title; const char16_t* line; } cases[] = {
        {"no entry", std::nullopt, true, false, u"", u""},
        {"flag off", open, false, false, u"", u""},
        {"open", open, true, true, u"给今天收个尾", u"选一个落点，写一句可留可不留的话"},
        {"mood only", quiet, true, true, u"今天收好了 · 改一改", u"不想归类 · 只留了落点"},
        {"mood and note", noted, true, true, u"今天收好了 · 改一改", u"走了自己的路 · 去了海边"},
    };
    for (const auto& k : cases) {
        const SignReflectionView v = signReflectionView(k.e, k.flag);
        EXPECT_EQ(v.visible, k.visible) << k.what;
        EXPECT_EQ(v.title, QString::fromUtf16(k.title)) << k.what;
        EXPECT_EQ(v.line, QString::fromUtf16(k.line)) << k.what;
    }
    // With no volumes the line is an invitation instead of a count of zero days.
    EXPECT_EQ(signScrollLine({}), u"七天一卷，把来过的日子收起来"_s);
    QList<CheckinDayEntry> days;
    // The comma operator keeps both steps in the loop body: append, then date the entry just
    // added. arg pads the day to two digits, giving 2026-12-01 to 2026-12-09. At seven days a
    // volume, nine days fill one volume and start a second, hence 共 2 卷.
    for (int i = 1; i <= 9; ++i) days.append(signFacesEntry(u"tiny"_s, u"x"_s)), days.last().date = u"2026-12-%1"_s.arg(i, 2, 10, QChar(u'0'));
    EXPECT_EQ(signScrollLine(buildCheckinVolumes(days)), u"七天一卷 · 已收 9 天 · 共 2 卷"_s);
}

TEST(SignFaces, HeaderFooterAndHintTexts) {
    EXPECT_EQ(signHeaderTitle(std::nullopt, false), u"今日一签"_s);
    EXPECT_EQ(signHeaderTitle(std::nullopt, true), u"今日打卡"_s);
    // The festival title replaces the 今日打卡 that the same flag gives without a festival. The name
    // is taken from festivalName, so rewording the table does not break this check.
    EXPECT_EQ(signHeaderTitle(u"zhongqiu"_s, true), festivalName(u"zhongqiu"_s) + u"特别签"_s);
    EXPECT_EQ(signShortDate(QDate(2026, 3, 5)), u"3月5日 · 周四"_s);
    // A serial of 0 means there is no number to show. The footer then falls back to the streak
    // alone, and with a streak of 0 as well to the plain invitation for tomorrow.
    struct Case { int serial, streak; const char16_t* text; } footers[] = {
        {7, 3, u"第 7 / 48 签 · 连续 3 天"}, {0, 0, u"明天再来抽一签"}, {0, 4, u"连续打卡 4 天 · 明日再来"},
    };
    for (const auto& k : footers) EXPECT_EQ(signFooterText(signFacesFortune(u"tiny"_s, k.serial), k.streak), QString::fromUtf16(k.text));
    EXPECT_EQ(signCardHint(std::nullopt), u"轻点翻看卡面"_s);
    EXPECT_EQ(signCardHint(u"山野"_s), u"轻点翻看 · 山野"_s);
}

TEST(SignFaces, TagsFollowTheSolarTermsAndFestivals) {
    const auto began = termDate(2026, 23);  // 冬至
    ASSERT_TRUE(began.has_value());
    const Fortune f = signFacesFortune(u"study"_s);
    // Look and text are joined as "look:text", so one string comparison checks a tag's style and
    // its wording together.
    auto texts = [&](const QDate& d, const std::optional<QString>& fest) {
        QStringList out;
        for (const SignTag& t : signTags(f, fest, d)) out << t.look + u':' + t.text;
        return out;
    };
    const QStringList first = texts(*began, std::nullopt);
    // The kind tag has to come first. value(0) yields an empty string for an empty list, so having
    // no tags fails the check instead of reading past the end.
    EXPECT_EQ(first.value(0), u"kind:学业签"_s.replace(u"学业签"_s, fortuneKindLabel(u"study"_s)));
    EXPECT_TRUE(first.contains(u"term:冬至 · 今日交节"_s)) << first.join(u" | "_s).toStdString();
    EXPECT_TRUE(texts(began->addDays(1), std::nullopt).contains(u"term:冬至 · 第 2 天"_s));
    // A festival day shows its name and no term count.
    const QStringList fest = texts(began->addDays(1), u"laba"_s);
    EXPECT_TRUE(fest.contains(u"fest:"_s + festivalName(u"laba"_s))) << fest.join(u" | "_s).toStdString();
    for (const QString& t : fest) EXPECT_FALSE(t.startsWith(u"term:"_s)) << t.toStdString();
    // Outside the tables: no term, no lunar date, no countdown.
    EXPECT_EQ(texts(QDate(2060, 5, 1), std::nullopt), QStringList{u"kind:"_s + fortuneKindLabel(u"study"_s)});
    // The countdown follows the same limit as the tags: a date beyond the term tables gives no
    // value, not a wrong number.
    EXPECT_FALSE(signTermCountdown(QDate(2060, 5, 1)).has_value());
    const auto next = nextTerm(began->addDays(1));
    ASSERT_TRUE(next.has_value());
    // The day after 冬至 the next term is 小寒, which falls in January, so the search has to cross
    // into the following year. The number of days is worked out from nextTerm, not written down
    // here.
    EXPECT_EQ(signTermCountdown(began->addDays(1)),
              u"距 小寒 "_s + QString::number(began->addDays(1).daysTo(*next)) + u" 天"_s);
}

TEST(SignFaces, TheCatStickerOfTheDay) {
    // The key has no leading zeros in month or day. signCatIndex works from this string, so
    // padding it would feed the index different text for the same date.
    EXPECT_EQ(signCatKey(QDate(2026, 3, 5)), u"2026-3-5"_s);
    // These fixed values pin which sticker a date gets; a changed calculation would change the cat
    // of days already seen.
    EXPECT_EQ(signCatIndex(u"2026-3-5"_s), 8);
    EXPECT_EQ(signCatIndex(u"2025-1-1"_s), 7);
    EXPECT_EQ(signCatAsset(0), u":/assets/images/cats/23757.svg"_s);
    // There are nine stickers, 0 to 8. The paths start with ":/", so the files must be compiled
    // into the test program as Qt resources.
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(QFile::exists(signCatAsset(i))) << i;
}

TEST(SignFaces, TheEffectsNumbers) {
    // Reveal windows: a reveal without a duration shows everything.
    EXPECT_EQ(signRevealLocal(0.0, 0, 400), 1.0);
    EXPECT_EQ(signRevealLocal(0.0, 1080, 60), 0.0);
    // The first argument is progress, the second the whole duration, the third the start of the
    // window, which is 420 long: 0.5 * 1080 = 540, less 170 is 370, and 370 / 420 is the share
    // revealed.
    EXPECT_NEAR(signRevealLocal(0.5, 1080, 170), 370.0 / 420, 1e-9);
    // The shine shows only while a turn runs.
    EXPECT_FALSE(signShineAt(0.5, false).has_value());
    EXPECT_FALSE(signShineAt(0.0, true).has_value());
    EXPECT_FALSE(signShineAt(1.0, true).has_value());
    const auto mid = signShineAt(0.5, true);
    ASSERT_TRUE(mid.has_value());
    EXPECT_NEAR(mid->strength, 0.9, 1e-9);
    EXPECT_GT(mid->narrow.left, mid->wide.left);
    // The beam: none at rest, one full turn by 62 %, fading to the end.
    EXPECT_FALSE(signEdgeAt(0).has_value());
    EXPECT_FALSE(signEdgeAt(1).has_value());
    EXPECT_NEAR(signEdgeAt(0.62)->rotation, 2 * M_PI, 1e-6);
    EXPECT_NEAR(signEdgeAt(0.8)->rotation, 2 * M_PI, 1e-6);
    // Sparkles: crosses on every third particle, over after 75 %.
    EXPECT_TRUE(signSparklesAt(0.75, 400, 600).particles.isEmpty());
    EXPECT_TRUE(signSparklesAt(0.0, 400, 600).particles.isEmpty());
    const SignSparkleFrame f = signSparklesAt(0.3, 400, 600);
    // By 0.3 every particle has started: the sparkles run over the first 75 %, so their own
    // progress is 0.3 / 0.75 = 0.4, past the latest start.
    EXPECT_EQ(f.particles.size(), 18);
    int crosses = 0;
    for (const SignSparkle& s : f.particles) crosses += s.cross > 0;
    EXPECT_EQ(crosses, 6);
    // Particles with index mod 5 = 4 start last (their life begins at 0.24).
    EXPECT_EQ(signSparklesAt(0.24 * 0.75, 400, 600).particles.size(), 18 - 3);
    // Entrance and aura at their ends.
    const SignEntranceLook end = signEntranceLook(1);
    // Exact comparison is meant here: the card at rest must have no leftover fade, shift or
    // scaling.
    EXPECT_EQ(end.opacity, 1.0);
    EXPECT_EQ(end.dy, 0.0);
    EXPECT_EQ(end.scale, 1.0);
    EXPECT_NEAR(signAuraLook(1, 0.5).rotation, 2 * M_PI / 24, 1e-9);
    EXPECT_NEAR(signAuraLook(0, 0.5).opacity, 0.5, 1e-9);
    // The flip ends on the front, so the front shows just after half-way and the back just before
    // it.
    const SignFlipLook half = signFlipLook(0.51);
    EXPECT_TRUE(half.frontFacing);
    EXPECT_FALSE(signFlipLook(0.49).frontFacing);
}
