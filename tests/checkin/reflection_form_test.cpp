// The evening reflection's rules: the line's limit counted in code points
// (an emoji is one), the mood shown and stored, and the three ends of a save.
#include <gtest/gtest.h>

#include "checkin/reflection_form.h"
#include "checkin_test_support.h"
#include "services/prefs.h"

using namespace checkin_test;
using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {
class ReflectionFormTest : public StoreFixture {};
}  // namespace

TEST_F(ReflectionFormTest, TheLineIsCutAt120CodePointsAndAnEmojiCountsOnce) {
    bindGuest();
    draw(u"tiny"_s);
    const QString cat = u"🐱"_s;  // two UTF-16 units, one code point
    struct Case { const char* what; QString typed; int points; QString kept; } cases[] = {
        {"short", u"去了海边"_s, 4, u"去了海边"_s},
        {"emoji", cat.repeated(3), 3, cat.repeated(3)},
        {"exactly 120", u"好"_s.repeated(120), 120, u"好"_s.repeated(120)},
        {"over, plain", u"好"_s.repeated(130), 120, u"好"_s.repeated(120)},
        {"over, emoji never split", cat.repeated(125), 120, cat.repeated(120)},
        {"mixed at the edge", u"好"_s.repeated(119) + cat + cat, 120, u"好"_s.repeated(119) + cat},
    };
    for (const auto& k : cases) {
        ReflectionForm form;
        form.setText(k.typed);
        EXPECT_EQ(ReflectionForm::codePoints(form.text()), k.points) << k.what;
        EXPECT_EQ(form.text(), k.kept) << k.what;
        EXPECT_EQ(form.counterText(), QString::number(k.points) + u" / 120"_s) << k.what;
    }
}

TEST_F(ReflectionFormTest, SavingEndsInTrueOrAnErrorWhenTheDayHasNoRecord) {
    bindGuest();
    {
        // No sign drawn today: the sheet opens but cannot save.
        ReflectionForm form;
        EXPECT_FALSE(form.entry().has_value());
        EXPECT_EQ(form.shownMood(), u"unrated"_s);
        form.setText(u"写一句"_s);
        EXPECT_FALSE(waitTask(form.save()));
        EXPECT_EQ(form.error(), u"这一天的记录还没准备好，稍后再试"_s);
        EXPECT_FALSE(form.saving());
    }
    draw(u"heart"_s, u"写一句心情"_s);
    ReflectionForm form;
    EXPECT_FALSE(form.alreadySaved());
    form.setMood(u"different"_s);
    form.setText(u"走了另一条路"_s);
    // A second press while the first save runs saves once. The writer is
    // held back, or an idle one could finish the first before it is awaited.
    Prefs::setWriteDelayForTests(500);
    QCoro::Task<bool> first = form.save();
    EXPECT_TRUE(form.saving());
    EXPECT_FALSE(waitTask(form.save()));
    EXPECT_TRUE(waitTask(std::move(first)));
    Prefs::setWriteDelayForTests(0);
    const auto today = store().today();
    ASSERT_TRUE(today.has_value());
    EXPECT_EQ(today->reflectionMood, u"different"_s);
    EXPECT_EQ(today->reflectionText, u"走了另一条路"_s);
    EXPECT_TRUE(today->done()) << "writing is the heart sign's step";

    // Opening again shows what was saved; saving without a chip keeps the mood.
    ReflectionForm again;
    EXPECT_TRUE(again.alreadySaved());
    EXPECT_EQ(again.shownMood(), u"different"_s);
    EXPECT_EQ(again.text(), u"走了另一条路"_s);
    again.setText(u"改一改"_s);
    EXPECT_TRUE(waitTask(again.save()));
    EXPECT_EQ(store().today()->reflectionMood, u"different"_s);
    EXPECT_EQ(store().today()->reflectionText, u"改一改"_s);
}

TEST_F(ReflectionFormTest, AMoodNeverChosenIsStoredAsUnrated) {
    bindGuest();
    draw(u"tiny"_s);
    ReflectionForm form;
    EXPECT_EQ(form.mood(), std::nullopt);
    form.setMood(u"nonsense"_s);
    EXPECT_EQ(form.mood(), std::nullopt);
    EXPECT_TRUE(waitTask(form.save()));
    EXPECT_EQ(store().today()->reflectionMood, u"unrated"_s);
}
