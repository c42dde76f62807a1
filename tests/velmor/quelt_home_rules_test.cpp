/*
 * Checks the rules that turn mixer state into what the home page, timer sheet, sound library and
 * favourite cards show. Layout, clock, timer and search rules are tested with plain values. Rules
 * that read the mixer use the fixture: commands change the controller first, then the text derived
 * from it is compared. Expected texts are given in full, so a change of wording in the rules has
 * to be made here too.
 */
#include <gtest/gtest.h>

#include "services/object_storage.h"

#include "quelt_fixture.h"
#include "toolkit/clock.h"
#include "velmor/quelt_home_rules.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;
using namespace QueltRules;

namespace {

// GoogleTest does not let one suite mix tests with and without a fixture, so those that need no
// controller carry the separate suite name ending in Pure.
class QueltHomeRules : public QueltFixture {};

TEST(QueltHomeRulesPure, BandsSwitchAtTheirEdgesAndTheMiniPlayerFollows) {
    struct Case {
        double width;
        Band band;
        bool miniOnHome;
        bool miniElsewhere;
    };
    // The bands change at exactly 850 and 1200. A narrow window shows the mini player everywhere
    // but on page 0, a wide one on every page, and an extra wide one on none.
    const Case cases[] = {
        {700, Band::narrow, false, true},   {849, Band::narrow, false, true},  {850, Band::wide, true, true},
        {900, Band::wide, true, true},      {1199, Band::wide, true, true},    {1200, Band::extraWide, false, false},
        {1300, Band::extraWide, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(band(c.width), c.band) << c.width;
        EXPECT_EQ(miniPlayerShown(band(c.width), 0), c.miniOnHome) << c.width;
        for (int page : {1, 2, 3, 4}) EXPECT_EQ(miniPlayerShown(band(c.width), page), c.miniElsewhere) << c.width;
    }
    // Page numbers outside 0 to 4 fall back to the home page instead of to the nearest valid page.
    EXPECT_EQ(normalizedPage(7), 0);
    EXPECT_EQ(normalizedPage(-1), 0);
    EXPECT_EQ(normalizedPage(4), 4);
}

TEST(QueltHomeRulesPure, TheClockArmsForTheNextWholeSecondNeverZero) {
    // The delay is 1000 less the milliseconds already gone in this second: 123250 gives 750. On a
    // whole second it is a full 1000, so the timer cannot fire again at once with zero delay.
    EXPECT_EQ(clockDelayMs(1000), 1000);
    EXPECT_EQ(clockDelayMs(1001), 999);
    EXPECT_EQ(clockDelayMs(1999), 1);
    EXPECT_EQ(clockDelayMs(123250), 750);
    // One second before midnight on a Sunday, so adding a second tests the change of time and
    // weekday together.
    const QDateTime sunday(QDate(2026, 6, 7), QTime(23, 59, 59));
    EXPECT_EQ(clockTime(sunday), u"23:59:59"_s);
    EXPECT_EQ(clockDate(QDateTime(QDate(2026, 6, 5), QTime(8, 0))), u"6.05"_s);
    EXPECT_EQ(weekdayName(sunday), u"周日"_s);
    EXPECT_EQ(weekdayName(sunday.addSecs(1)), u"周一"_s);
    EXPECT_EQ(clockTime(sunday.addSecs(1)), u"00:00:00"_s);
}

TEST(QueltHomeRulesPure, PlayButtonEnableRuleAndWidths) {
    struct Case {
        bool ready, starting, playing, enabled;
    };
    // Nothing is enabled before the mixer is ready. After that only starting without yet playing
    // blocks the button; once sound plays it stays enabled, so that it can be paused.
    const Case cases[] = {
        {false, false, false, false}, {false, false, true, false}, {true, false, false, true},
        {true, true, false, false},   {true, true, true, true},    {true, false, true, true},
    };
    for (const Case& c : cases) EXPECT_EQ(playEnabled(c.ready, c.starting, c.playing), c.enabled) << c.ready << c.starting << c.playing;
    EXPECT_EQ(playWidth(58), 124);
    EXPECT_EQ(playWidth(52), 124);
    EXPECT_EQ(playWidth(48), 96);
}

TEST(QueltHomeRulesPure, TheEffectiveFadeIsPartOfTheTotalAndAtMostHalfAndTwoMinutes) {
    struct Case {
        int minutes, fade, effective;
    };
    // The result is the smallest of the chosen fade, half the total and 120 seconds. One minute
    // with a 60 second fade gives 30, three minutes with 120 gives 90, and a zero length gives 0.
    const Case cases[] = {{1, 60, 30}, {1, 0, 0}, {3, 120, 90}, {4, 120, 120}, {30, 30, 30}, {720, 120, 120}, {0, 60, 0}, {2, 15, 15}};
    for (const Case& c : cases) EXPECT_EQ(effectiveFade(c.minutes, c.fade), c.effective) << c.minutes << " min " << c.fade << " s";
    EXPECT_EQ(timerSummary(0, 0, {}), u"请选择 1 到 720 分钟的时长。"_s);
    EXPECT_EQ(timerSummary(30, 0, u"10:30"_s), u"到点后直接停止，10:30 结束。"_s);
    EXPECT_EQ(timerSummary(30, 30, u"明天 00:10"_s), u"最后 30 秒逐渐变轻，明天 00:10 结束。"_s);
}

TEST(QueltHomeRulesPure, TimerFieldsAreCheckedAsTheSheetAsks) {
    const QString range = u"请输入 1 到 720 分钟的时长。"_s;
    const QString minutes = u"分钟请在 0 到 59 之间。"_s;
    struct Case {
        int hours, minutes;
        std::optional<QString> error;
    };
    // The minutes field is judged by itself: 0:75 gets the minutes text although 75 minutes in all
    // would be in range. 12:01 has valid minutes but adds up to 721, so it gets the range text.
    const Case cases[] = {
        {12, 0, std::nullopt}, {0, 1, std::nullopt}, {0, 30, std::nullopt}, {12, 1, range}, {13, 0, range},
        {0, 0, range},         {0, 75, minutes},     {1, 60, minutes},      {-1, 5, range},
    };
    for (const Case& c : cases) EXPECT_EQ(timerError(c.hours, c.minutes), c.error) << c.hours << ":" << c.minutes;
    // Empty or non-numeric text counts as 0, which the check of the whole duration can then
    // refuse.
    EXPECT_EQ(fieldNumber(u""_s), 0);
    EXPECT_EQ(fieldNumber(u"x"_s), 0);
    EXPECT_EQ(fieldNumber(u"45"_s), 45);
    EXPECT_EQ(initialTimerMinutes(false, 0), 30);
    // Seconds left are rounded to minutes and kept within 1 to 720: 89 gives 1, 90 gives 2, 10
    // would round to 0 but becomes 1, and 86400 is cut from 1440 to 720.
    EXPECT_EQ(initialTimerMinutes(true, 89), 1);
    EXPECT_EQ(initialTimerMinutes(true, 90), 2);  // halves away from zero
    EXPECT_EQ(initialTimerMinutes(true, 10), 1);
    EXPECT_EQ(initialTimerMinutes(true, 43200 * 2), 720);
    EXPECT_EQ(timerStartedText(false, 30), u"计时已准备，播放后开始。"_s);
    EXPECT_EQ(timerStartedText(true, 0), u"计时已开始，到点后停止。"_s);
    EXPECT_EQ(timerStartedText(true, 60), u"计时已开始，最后 60 秒渐弱。"_s);
}

TEST(QueltHomeRulesPure, LibrarySearchChipsAndColumns) {
    QList<SoundSpec> lib;
    for (const SoundSpec& s : kSounds()) lib << s;
    // Every built-in category has a chip, and 本地 is always there.
    EXPECT_EQ(visibleChips(lib), chipOrder());
    // With rain sounds alone, the chips of empty categories disappear, while the one for
    // everything and the one for local sounds remain.
    QList<SoundSpec> rainOnly;
    for (const SoundSpec& s : lib)
        if (s.category == u"雨声"_s) rainOnly << s;
    EXPECT_EQ(visibleChips(rainOnly), (QStringList{u"全部"_s, u"雨声"_s, u"本地"_s}));
    lib << SoundSpec{u"local:1"_s, u"Night Walk"_s, kLocalCategory, u"01:20，保存在本机"_s, u"audio_file"_s, false};
    auto ids = [](const QList<SoundSpec>& l) {
        QStringList out;
        for (const SoundSpec& s : l) out << s.id;
        return out;
    };
    // Blanks around the search text are ignored.
    const QStringList rain = ids(shownSounds(lib, u"全部"_s, u" 雨 "_s));
    EXPECT_TRUE(rain.contains(u"rain"_s));
    EXPECT_TRUE(rain.contains(u"rain_roof"_s));
    // Neither the name nor the description of the local sound holds this text, so the hit shows
    // that the category is searched as well.
    EXPECT_EQ(ids(shownSounds(lib, u"全部"_s, u"本地"_s)), QStringList{u"local:1"_s});
    EXPECT_EQ(ids(shownSounds(lib, u"全部"_s, u"night"_s)), QStringList{}) << "letter case counts";
    EXPECT_EQ(ids(shownSounds(lib, u"全部"_s, u"Night"_s)), QStringList{u"local:1"_s});
    EXPECT_EQ(shownSounds(lib, u"篝火"_s, {}).size(), 2);
    // Chip and search text must both match; a hit for the text in another category does not count.
    EXPECT_TRUE(shownSounds(lib, u"篝火"_s, u"雨"_s).isEmpty());
    // At width 500, a second argument of 1.5 brings two columns down to one, while 600 still gets
    // three.
    EXPECT_EQ(libraryColumns(500, 1.5), 1);
    EXPECT_EQ(libraryColumns(600, 1.5), 3);
    EXPECT_EQ(libraryColumns(500, 1), 2);
    EXPECT_EQ(libraryColumns(550, 1), 3);
    EXPECT_EQ(libraryColumns(850, 1), 4);
    EXPECT_EQ(previewText(10), u"10s"_s);
    EXPECT_EQ(previewText(0), u"停止"_s);
    EXPECT_EQ(sceneColumns(589), 2);
    EXPECT_EQ(sceneColumns(590), 4);
    // The placeholder follows the scene columns: at 500 there are two, giving two rows of 132 with
    // a gap of 12; at 800 there are four, so one row is enough.
    EXPECT_EQ(scenePlaceholder(500, 1), 2 * 132 + 12);
    EXPECT_EQ(scenePlaceholder(800, 1), 132);
}

TEST_F(QueltHomeRules, StoredSoundsFromTheLocalBackEndAreLabelledAsItsStandIns) {
    for (const bool standIns : {false, true}) {
        ObjectStorage::setBase(standIns ? u"http://127.0.0.1:9000/storage"_s : u"http://storage.test"_s);
        // The controller has to be made anew after the base changes, so that its library is built
        // under that base. The reference below is therefore taken afresh in each pass.
        QueltController::resetForTests();
        const QueltController& c = QueltController::instance();
        QMap<QString, int> kinds;
        for (const SoundSpec& s : c.library()) {
            ++kinds[soundKind(s, c.synthIds())];
            EXPECT_EQ(s.standIn, standIns && !s.synth) << s.id.toStdString();
            // A stand-in's text claims no recording.
            if (s.standIn) EXPECT_FALSE(s.description.contains(u"真实"_s) || s.description.contains(u"实录"_s));
        }
        EXPECT_EQ(kinds.value(u"合成音色"_s), 4);
        EXPECT_EQ(kinds.value(u"环境录音"_s), standIns ? 0 : 24);
        EXPECT_EQ(kinds.value(u"合成替身"_s), standIns ? 24 : 0);
        EXPECT_TRUE(aboutSoundsText(standIns).contains(standIns ? u"24 种声音都是合成替身"_s : u"近水气泡是真实录音"_s));
    }
}

TEST(QueltHomeRulesPure, CategoryColoursAndFallback) {
    EXPECT_EQ(categoryColor(u"雨声"_s, false), QColor(0x6D, 0x80, 0x90));
    EXPECT_EQ(categoryColor(u"篝火"_s, true), QColor(0xD9, 0xA5, 0x82));
    EXPECT_EQ(categoryColor(u"本地"_s, false), QColor(0x4F, 0x69, 0x57));
    // An unknown category is no error: it gets a fallback colour and the same icon as the noise
    // category.
    EXPECT_EQ(categoryColor(u"别的"_s, true), QColor(0xAA, 0xC4, 0xA2));
    EXPECT_EQ(categoryIcon(u"别的"_s), categoryIcon(u"噪声"_s));
}

TEST_F(QueltHomeRules, HomeStatusAndCaptionFollowTheMixer) {
    waitTask(q().initialize());
    ASSERT_TRUE(send(u"load"_s, {{u"tracks"_s, QVariantList{}}}));
    // Marking the mix as loaded sets the point that later edits are compared with. The master
    // change further down is not marked, which is why its status ends with the note about unsaved
    // changes.
    q().markLoaded();
    EXPECT_EQ(homeStatus(q()), u"0 种声音 · 先选一份安静"_s);
    EXPECT_FALSE(timerCaption(q()));
    EXPECT_EQ(timerActionText(q()), u"定时"_s);
    ASSERT_TRUE(send(u"load"_s, {{u"tracks"_s, QVariantList{track(u"rain"_s, 50), track(u"forest"_s, 30)}}}));
    q().markLoaded();
    EXPECT_EQ(homeStatus(q()), u"2 种声音 · 准备好了，就从这里开始"_s);
    ASSERT_TRUE(send(u"timer"_s, {{u"seconds"_s, 45 * 60}, {u"fadeSeconds"_s, 30}}));
    EXPECT_EQ(q().status(), u"armed"_s);
    EXPECT_EQ(homeStatus(q()), u"2 种声音 · 播放后开始计时"_s);
    EXPECT_EQ(timerCaption(q()), u"播放后开始 · 45 分钟 · 最后 30 秒渐弱"_s);
    ASSERT_TRUE(send(u"master"_s, {{u"value"_s, 0}}));
    // Being muted takes the place of the armed timer's line in the status, although the timer is
    // still set.
    EXPECT_EQ(homeStatus(q()), u"2 种声音 · 当前已静音 · 有未保存修改"_s);
    EXPECT_FALSE(muteAfterVolume(q())) << "a paused mix is never paused again";
}

TEST_F(QueltHomeRules, SceneTracksRefuseAnUnplayableSoundAsAWhole) {
    const Scene& nap = scenes().at(1);
    EXPECT_EQ(nap.title, u"午后小憩"_s);
    const auto tracks = sceneTracks(nap, q().available());
    // The result is optional and is read on the next line, so an empty one must stop the test
    // here.
    ASSERT_TRUE(tracks);
    EXPECT_EQ(*tracks, (QVariantList{track(u"forest"_s, 45), track(u"stream"_s, 30)}));
    for (const Scene& s : scenes()) EXPECT_TRUE(sceneTracks(s, q().available())) << s.title.toStdString();
    QSet<QString> without = q().available();
    // With one of its two sounds gone the scene gives no tracks at all, not a mix reduced to
    // forest.
    without.remove(u"stream"_s);
    EXPECT_FALSE(sceneTracks(nap, without));
}

TEST_F(QueltHomeRules, FavouriteCardStatusLines) {
    const qint64 now = Clock::nowMs();
    // Seconds left out become an invalid QVariant, which stands for a favourite without a
    // suggested length.
    auto fav = [now](const QString& id, QVariantList tracks, QVariant seconds = {}) {
        return QVariantMap{{u"id"_s, id}, {u"name"_s, u"夜读"_s}, {u"tracks"_s, tracks}, {u"master"_s, 60},
                           {u"seconds"_s, seconds}, {u"createdAt"_s, now}, {u"updatedAt"_s, now}, {u"lastUsedAt"_s, now}};
    };
    FavoriteInfo a = favoriteInfo(q(), fav(u"1"_s, {track(u"rain"_s, 40), track(u"fire"_s, 20)}, 1500));
    EXPECT_EQ(a.status, u"2 种声音 · 建议 25 分钟"_s);
    EXPECT_EQ(a.categories, (QStringList{u"雨声"_s, u"篝火"_s}));
    // The id local:9 is not in the library, so the warning replaces the usual count. The playable
    // list keeps rain, so the rest of the favourite can still be used.
    FavoriteInfo b = favoriteInfo(q(), fav(u"2"_s, {track(u"rain"_s, 40), track(u"local:9"_s, 20)}));
    EXPECT_EQ(b.status, u"1 个声音不可用"_s);
    EXPECT_EQ(b.tone, FavoriteInfo::Tone::warn);
    EXPECT_EQ(b.playable, QVariantList{track(u"rain"_s, 40)});
    // An entry that is not a map is dropped, so damaged stored data gives an empty track list.
    FavoriteInfo c = favoriteInfo(q(), fav(u"3"_s, {QVariant(u"junk"_s)}));
    EXPECT_TRUE(c.tracks.isEmpty());
    // Stored values are not taken as they are: a missing master becomes 70, 140 is cut to 100, and
    // an unknown sort key reads as most recently used.
    EXPECT_EQ(favoriteMaster({}), 70);
    EXPECT_EQ(favoriteMaster({{u"master"_s, 140}}), 100);
    EXPECT_EQ(sortLabel(u"name"_s), u"名称排序"_s);
    EXPECT_EQ(sortLabel(u"bogus"_s), u"最近使用"_s);
}

}  // namespace
