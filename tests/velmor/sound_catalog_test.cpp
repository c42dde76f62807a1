#include <gtest/gtest.h>

#include <QSet>

#include "support/app_fixture.h"
#include "toolkit/clock.h"
#include "velmor/sound_catalog.h"

namespace {

TEST(SoundCatalog, TwentyEightRowsInOrderWithTheirCategoriesAndSynthFlags) {
    const auto sounds = kSounds();
    ASSERT_EQ(sounds.size(), 28u);
    QStringList ids;
    for (const SoundSpec& s : sounds) ids << s.id;
    EXPECT_EQ(ids, (QStringList{"rain", "rain_soft", "rain_roof", "forest", "crickets", "cicadas", "frogs", "leaves",
                                "stream", "river", "waterfall", "ocean", "wind", "chimes", "underwater", "bubbles", "cafe",
                                "train", "traffic", "fire", "fireplace", "fan", "clock", "keyboard", "laundry", "white",
                                "pink", "brown"}));
    EXPECT_EQ(soundCategories(), (QStringList{"雨声", "森林", "水流", "风铃", "水下", "城市", "篝火", "噪声"}));
    QStringList synth;
    for (const SoundSpec& s : sounds)
        if (s.synth) synth << s.id;
    EXPECT_EQ(synth, (QStringList{"underwater", "white", "pink", "brown"}));
    EXPECT_EQ(catalogSound("traffic")->name, "桥上车流");
    EXPECT_EQ(catalogSound("ocean")->description, "浪拍岸边，鸟鸣掠过");
    // An unknown id gives a null pointer, so callers have to check before reading a field.
    EXPECT_EQ(catalogSound("nope"), nullptr);
}

TEST(SoundCatalog, RowsShareAnIconOnlyWhereTheTableRepeatsIt) {
    QMap<QString, QStringList> byIcon;
    for (const SoundSpec& s : kSounds()) byIcon[s.icon] << s.id;
    QSet<QStringList> shared;
    for (const QStringList& ids : byIcon)
        if (ids.size() > 1) shared.insert(ids);
    // The ids in each list stand in table order, so fan before wind would fail although the pair
    // is the same.
    EXPECT_EQ(shared, (QSet<QStringList>{{"frogs", "river"}, {"stream", "waterfall"}, {"wind", "fan"}, {"underwater", "bubbles"}}));
    EXPECT_FALSE(byIcon.contains("audio_file"));  // kept for imported sounds
}

TEST(SoundCatalog, ValidTracksKeepsTheFirstOfEachIdAtMostSixAndRoundsVolumes) {
    const QVariantList in{
        QVariantMap{{"id", "rain"}, {"volume", 120}},
        QVariantMap{{"id", "rain"}, {"volume", 5}},
        QVariantMap{{"id", 7}, {"volume", 5}},
        QVariantMap{{"id", "fire"}, {"volume", 44.5}},
        QVariantMap{{"id", "wind"}, {"volume", "50"}},
        QVariantMap{{"id", "fan"}},
        QVariantMap{{"id", "clock"}, {"volume", -3}},
        QString("cafe"),
    };
    // 120 is clamped to 100 and -3 to 0, and 44.5 rounds up to 45. The second rain goes because
    // the first one wins. The numeric id, the volume given as text, the missing volume and the
    // bare string are dropped.
    EXPECT_EQ(validTracks(in), (QVariantList{QVariantMap{{"id", "rain"}, {"volume", 100}},
                                            QVariantMap{{"id", "fire"}, {"volume", 45}},
                                            QVariantMap{{"id", "clock"}, {"volume", 0}}}));
    EXPECT_TRUE(validTracks(QVariantMap{{"id", "rain"}, {"volume", 3}}).isEmpty());
    EXPECT_TRUE(validTracks(QString("rain")).isEmpty());
    EXPECT_TRUE(validTracks(QVariant()).isEmpty());

    QVariantList seven;
    for (const char* id : {"a", "b", "c", "d", "e", "f", "g"}) seven << QVariantMap{{"id", id}, {"volume", 10}};
    const QVariantList six = validTracks(seven);
    ASSERT_EQ(six.size(), 6);
    // The cut is made from the end, so "g" is the one lost.
    EXPECT_EQ(six.last().toMap().value("id"), "f");
}

TEST(SoundCatalog, ClockTextRoundsUpAndShowsHoursFromOneHour) {
    const std::pair<double, const char*> cases[] = {
        {0, "00:00"},      {59.2, "01:00"},     {3599, "59:59"},   {3600, "01:00:00"},
        {50000, "12:00:00"}, {-5, "00:00"},     {61, "01:01"},     {3599.01, "01:00:00"},
    };
    // Part seconds are rounded up before the format is chosen: 3599.01 becomes 3600 and so gains
    // the hours field. Negative input shows as zero.
    for (const auto& [s, text] : cases) EXPECT_EQ(clockText(s), QString(text)) << s;
}

TEST(SoundCatalog, SizeTextShowsKilobytesBelowOneMegabyteAndOneDecimalFromIt) {
    const std::pair<double, const char*> cases[] = {
        {0, "0 KB"},           {400, "0 KB"},          {1000, "1 KB"},       {51200, "50 KB"},
        {1048575, "1024 KB"},  {1048576, "1.0 MB"},    {2200000, "2.1 MB"},  {52428800, "50.0 MB"},
    };
    // The unit is chosen from the raw byte count, before rounding. 1048575 bytes is one short of a
    // megabyte and shows as 1024 KB, not 1.0 MB.
    for (const auto& [bytes, text] : cases) EXPECT_EQ(sizeText(bytes), QString(text)) << bytes;
}

TEST(SoundCatalog, EndClockTextNamesTomorrowWhenTheEndCrossesMidnight) {
    Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(23, 0)));
    EXPECT_EQ(endClockText(7200), "明天 01:00");
    EXPECT_EQ(endClockText(3540), "23:59");
    // 59.1 seconds rounds up to 60; cutting it would leave the end at 23:00.
    EXPECT_EQ(endClockText(59.1), "23:01");
    Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(9, 5, 30)));
    // 09:05:30 plus 25 minutes is 09:30:30, and the seconds are not shown.
    EXPECT_EQ(endClockText(1500), "09:30");
    // The clock is shared, so a fixed time would leak into later tests.
    Clock::reset();
}

TEST(SoundCatalog, OnlyTheLoopbackBackEndsStorageServesStandIns) {
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:41234/storage", true}, {"http://localhost:8080/storage", true},
        {"http://[::1]:9/storage", true},         {"http://127.0.0.2:80", true},
        {"https://oss.vorel.cn", false},          {"http://storage.test", false},
        {"http://10.0.0.1/storage", false},       {"", false},
        {"not a url", false},
    };
    // Other addresses in 127.x.x.x count as loopback too, whatever the port or path, but a private
    // network address does not. Empty and malformed text gives false.
    for (const auto& [base, standIns] : cases) EXPECT_EQ(storageServesStandIns(QString::fromLatin1(base)), standIns) << base;
}

}  // namespace
