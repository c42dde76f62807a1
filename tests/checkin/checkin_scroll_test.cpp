// What the scroll page, the volume sheet and the poster show, as tables:
// which volume, the sync strip's words, the slots' states, the excerpt and
// the names the poster is offered under.
#include <gtest/gtest.h>

#include "checkin/checkin_scroll.h"

using namespace Qt::StringLiterals;

namespace {

// A reflection gets its text and an update time together, so an entry made without one has
// neither. The date is kept exactly as passed, which lets a test use an impossible day such as
// 2026-02-30.
CheckinDayEntry day(const QString& date, bool done = false, std::optional<QString> reflection = std::nullopt) {
    CheckinDayEntry e;
    e.date = date;
    e.kind = u"career"_s;
    e.signTitle = u"上上签"_s;
    if (done) e.actionStatus = u"done"_s;
    if (reflection) {
        e.reflectionText = *reflection;
        e.reflectionUpdatedAt = 1;
    }
    return e;
}

// The days run without a gap from 2026-05-01. With 10 days the builder gives volume 1 with 7
// entries and volume 2 with 3; with 0 days the loop adds nothing and the builder gets an empty
// list.
QList<CheckinVolume> volumesOf(int days) {
    QList<CheckinDayEntry> entries;
    for (int i = 0; i < days; ++i) entries.append(day(QDate(2026, 5, 1).addDays(i).toString(u"yyyy-MM-dd"_s)));
    return buildCheckinVolumes(entries);
}

}  // namespace

// Once volumes exist, a request is clamped to the range from 1 to the last one. Without volumes
// there is nothing to clamp to, so the requested number is kept on an empty volume, and the
// current volume is used when no number was asked for.
TEST(CheckinScrollRules, WhichVolumeIsShown) {
    const CheckinVolume current{1, {}};
    struct Case {
        int days;
        std::optional<int> requested;
        int number;
        int filled;
    } cases[] = {
        {0, std::nullopt, 1, 0},  // nothing yet: the store's current volume
        {0, 3, 3, 0},             // an empty volume of the number asked for
        {10, std::nullopt, 2, 3}, // the latest
        {10, 1, 1, 7},
        {10, 9, 2, 3},            // above the last: the last
        {10, 0, 1, 7},            // zero or less: the first
        {10, -4, 1, 7},
    };
    // A failure prints -99 for a missing request, a number that none of the rows asks for.
    for (const Case& c : cases) {
        const CheckinVolume v = checkinShownVolume(volumesOf(c.days), current, c.requested);
        EXPECT_EQ(v.number, c.number) << c.days << " days, asked " << c.requested.value_or(-99);
        EXPECT_EQ(v.filled(), c.filled) << c.days << " days, asked " << c.requested.value_or(-99);
    }
}

// Unlike the choice of the shown volume, a step is not clamped: going past either end gives no
// value, so a caller can tell that there is no neighbour.
TEST(CheckinScrollRules, SteppingAndTheSheetsVolume) {
    const auto two = volumesOf(10);
    EXPECT_EQ(checkinSteppedVolume(two, 2, -1), 1);
    EXPECT_EQ(checkinSteppedVolume(two, 1, 1), 2);
    EXPECT_EQ(checkinSteppedVolume(two, 2, 1), std::nullopt);
    EXPECT_EQ(checkinSteppedVolume(two, 1, -1), std::nullopt);
    EXPECT_EQ(checkinSteppedVolume({}, 1, 1), std::nullopt);
    // Volume N as the complete sheet hands it on; an empty one past the end.
    EXPECT_EQ(checkinVolumeNumbered(two, 1).filled(), 7);
    const CheckinVolume missing = checkinVolumeNumbered(two, 5);
    EXPECT_EQ(missing.number, 5);
    EXPECT_TRUE(missing.entries.isEmpty());
}

// The order tested is syncing, guest, problem, conflict. Several rows set flags of later rules
// too, so swapping two rules would change the text. A problem shows its own message when it has
// one and the general offline words otherwise.
TEST(CheckinScrollRules, SyncStripTakesTheFirstRuleThatHolds) {
    struct Case {
        CheckinSyncState s;
        std::optional<QString> text;
    } cases[] = {
        {{.syncing = true, .guest = true, .problem = true}, u"正在同步这几天的记录…"_s},
        {{.guest = true, .problem = true, .conflictDate = u"2026-05-01"_s},
         u"游客记录只存在这台设备；登录后会按今天的记录开始同步。"_s},
        {{.problem = true, .message = u"服务器开小差了"_s, .conflictDate = u"2026-05-01"_s}, u"服务器开小差了"_s},
        {{.problem = true}, u"已存本机，联网后再同步"_s},
        {{.conflictDate = u"2026-05-01"_s}, u"另一台设备改过同一天的回签，本机文字已保留。"_s},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(checkinSyncStripText(c.s), c.text);
}

TEST(CheckinScrollRules, SlotsStampsAndLines) {
    const QList<CheckinDayEntry> entries{day(u"2026-05-01"_s), day(u"2026-05-02"_s, true),
                                         day(u"2026-05-03"_s, true, u"第一行\n第二行"_s)};
    EXPECT_EQ(checkinSlotLook(entries, 0), CheckinSlotLook::visited);
    EXPECT_EQ(checkinSlotLook(entries, 2), CheckinSlotLook::reflected);
    // Index 3 lies one past the three entries and must read as an empty slot, not as an access
    // outside the list.
    EXPECT_EQ(checkinSlotLook(entries, 3), CheckinSlotLook::empty);
    EXPECT_EQ(checkinStampText(entries[0]), std::nullopt);
    EXPECT_EQ(checkinStampText(entries[1]), u"已做到"_s);
    EXPECT_EQ(checkinStampText(entries[2]), u"已回签"_s) << "reflected wins over done";
    EXPECT_EQ(checkinReflectionLine(entries[2]), u"第一行 第二行"_s);
    // A reflection of nothing but spaces and line breaks comes out as an empty line.
    EXPECT_EQ(checkinReflectionLine(day(u"2026-05-04"_s, false, u"  \n "_s)), QString());
    EXPECT_EQ(checkinPosterState(entries[0]), u"来过了"_s);
    EXPECT_EQ(checkinPosterState(entries[1]), u"已做到"_s);
    EXPECT_EQ(checkinPosterState(entries[2]), u"已回签"_s);
    EXPECT_EQ(checkinPosterDateLine(entries[0]), u"05.01 · 事业签"_s);
    EXPECT_EQ(checkinPosterDateLine(day(u"2026-02-30"_s)), u"2026-02-30 · 事业签"_s) << "an unreadable date as stored";
}

// The limit is 34 UTF-16 units. Exactly 34 pass unchanged, and a 35th brings the cut and the
// ellipsis. In the emoji row a cut at 34 would fall between the two halves of a surrogate pair, so
// 33 units remain.
TEST(CheckinScrollRules, PosterExcerpt) {
    const QString thirtyFour = QString(34, QChar(u'字'));
    struct Case {
        QList<CheckinDayEntry> entries;
        QString excerpt;
    } cases[] = {
        {{}, QString()},
        {{day(u"2026-05-01"_s, true, u"早"_s), day(u"2026-05-02"_s)}, u"早"_s},  // the latest non-blank one
        {{day(u"2026-05-01"_s, true, u"早"_s), day(u"2026-05-02"_s, true, u" 晚\n安 "_s)}, u"晚 安"_s},
        {{day(u"2026-05-01"_s, true, thirtyFour)}, thirtyFour},
        {{day(u"2026-05-01"_s, true, thirtyFour + u"多"_s)}, thirtyFour + u"…"_s},
        // 33 units, then an emoji that would be cut in half: it goes whole.
        {{day(u"2026-05-01"_s, true, QString(33, QChar(u'字')) + u"🐱🐱"_s)}, QString(33, QChar(u'字')) + u"…"_s},
    };
    for (const Case& c : cases) EXPECT_EQ(checkinPosterExcerpt(CheckinVolume{1, c.entries}), c.excerpt);
}

// The save name carries the date of the first entry, and an empty volume leaves that place blank.
// The share name has no date, and the share text counts the entries present, here 2 of the seven.
TEST(CheckinScrollRules, PosterNamesAndShareText) {
    const CheckinVolume v{3, {day(u"2025-05-01"_s), day(u"2025-05-02"_s)}};
    EXPECT_EQ(checkinPosterSaveName(v), u"Tovra-第 3 卷-2025-05-01.png"_s);
    EXPECT_EQ(checkinPosterSaveName(CheckinVolume{2, {}}), u"Tovra-第 2 卷-.png"_s);
    EXPECT_EQ(checkinPosterShareName(v), u"Tovra-第 3 卷.png"_s);
    EXPECT_EQ(checkinPosterShareText(v), u"第 3 卷 · 七天里收进的 2 天"_s);
}
