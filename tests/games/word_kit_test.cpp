// The word-game kit's parts without views: board size, countdown, feedback
// timing, the Enter guard, the multiplier and the numeral outlines.
#include <gtest/gtest.h>

#include "games/word_kit.h"
#include "support/stepping_driver.h"

using namespace Qt::StringLiterals;
using tovra::test::SteppingAnimationDriver;

TEST(WordKit, BoardSizeFollowsWidthKeyboardAndBound) {
    struct Case {
        std::optional<double> w, h;
        double keyboard;
        QSizeF size;
    };
    // Without a keyboard the height is 1.5 times the width, held between 420 and 600: 300 gives
    // 450, 200 is raised from 300 to 420, and 500 is cut from 750 to 600. A given height wins even
    // with the keyboard up, and a missing width becomes 360.
    const Case cases[] = {
        {300, std::nullopt, 0, {300, 450}},  {200, std::nullopt, 0, {200, 420}}, {500, std::nullopt, 0, {500, 600}},
        {300, std::nullopt, 300, {300, 220}}, {300, 380, 300, {300, 380}},       {std::nullopt, std::nullopt, 0, {360, 540}},
    };
    for (const Case& c : cases) EXPECT_EQ(wordBoardSize(c.w, c.h, c.keyboard), c.size) << c.w.value_or(-1);
}

TEST(WordKit, MultiplierDoublesEveryTwoAnswers) {
    // The index is the number of answers, so the factor steps up at 2, 4 and 6, and the last step
    // goes from 4 to 6.
    const int expected[] = {1, 1, 2, 2, 4, 4, 6, 6};
    for (int n = 0; n < 8; ++n) EXPECT_EQ(wordMultiplier(n), expected[n]) << n;
}

TEST(WordKit, CountdownCountsOnlyWhileActiveAndExpiresOnTheLastTick) {
    SteppingAnimationDriver driver;
    bool active = false;
    QList<int> ticks;
    int expired = 0;
    WordCountdown cd(60, [] { return true; }, [&] { return active; }, [&](int s) { ticks.append(s); }, [&] { ++expired; });
    // Started while inactive, the countdown runs but neither ticks nor loses time.
    cd.start();
    for (int i = 0; i < 5; ++i) driver.advance(1000);
    EXPECT_TRUE(ticks.isEmpty());
    EXPECT_EQ(cd.remaining(), 60);
    active = true;
    // 59 active seconds leave 1. The sixtieth reports 0 and expires in the same step.
    for (int i = 0; i < 59; ++i) driver.advance(1000);
    EXPECT_EQ(ticks.last(), 1);
    EXPECT_EQ(expired, 0);
    driver.advance(1000);
    EXPECT_EQ(ticks.last(), 0);
    EXPECT_EQ(expired, 1);
    // Restarting begins at the full length; cancel keeps what is left.
    cd.start();
    driver.advance(1000);
    EXPECT_EQ(cd.remaining(), 59);
    cd.cancel();
    driver.advance(3000);
    EXPECT_EQ(cd.remaining(), 59);
    EXPECT_FALSE(cd.running());
}

TEST(WordKit, ToastHoldsTheNewestTextForItsFullTime) {
    SteppingAnimationDriver driver;
    int rebuilds = 0;
    // The toast hands its text change to this callback, which must run it for the text to change
    // at all.
    WordToast toast([&](const std::function<void()>& change) {
        change();
        ++rebuilds;
    }, [] { return true; });
    toast.show(u"a"_s);
    driver.advance(2000);
    // Shown at 2000 ms, b is due until 4200. The end of a's time at 2200 must not clear it.
    toast.show(u"b"_s);
    driver.advance(2199);
    EXPECT_EQ(toast.text(), u"b"_s);
    driver.advance(1);
    EXPECT_TRUE(toast.text().isEmpty());
    // Two shows and one clearing; the replaced text causes no rebuild of its own.
    EXPECT_EQ(rebuilds, 3);
    // Without an owner nothing shows.
    WordToast gone([](const std::function<void()>& change) { change(); }, [] { return false; });
    gone.show(u"c"_s);
    EXPECT_TRUE(gone.text().isEmpty());
}

TEST(WordKit, EnterGuardWantsAnIdeographAndNoOpenComposition) {
    struct Case {
        QString text;
        bool composing;
        bool passes;
    };
    // An open composition blocks Enter even over Chinese text. One ideograph among letters is
    // enough to pass, but Chinese punctuation does not count as one.
    const Case cases[] = {
        {u"花间一壶酒"_s, true, false}, {u"abc"_s, false, false}, {u"ab花"_s, false, true}, {u""_s, false, false},
        {u"，。"_s, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(wordEnterGuardText(c.text, c.composing), c.passes) << c.text.toStdString();
}

TEST(WordKit, OutlineParserReadsTheCompactFormat) {
    const QPainterPath tri = parseWordOutline(u"M0,0L10,0L10,10Z"_s);
    ASSERT_EQ(tri.toSubpathPolygons().size(), 1);
    const QPolygonF poly = tri.toSubpathPolygons().first();
    EXPECT_EQ(poly.first(), poly.last());  // closed
    EXPECT_EQ(poly.value(1), QPointF(10, 0));
    EXPECT_EQ(poly.value(2), QPointF(10, 10));
    EXPECT_EQ(parseWordOutline(u"M-5,3L7,-2L0,0Z"_s).elementAt(1).y, -2);
    // A stray space, a letter inside a number and a missing number must each throw rather than
    // yield a partly read path.
    for (const QString bad : {u"M0,0 L10,0Z"_s, u"M0,0L1x,0Z"_s, u"M,0Z"_s}) {
        try {
            parseWordOutline(bad);
            ADD_FAILURE() << bad.toStdString();
        } catch (const WordPathFormatError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(u"Invalid double"_s)) << e.what();
        }
    }
}

TEST(WordKit, NumeralOutlinesFillTheirFrame) {
    for (int i = 0; i < 4; ++i) {
        const QString marker = ordinalMarker(i);
        const QPainterPath path = parseWordOutline(ordinalGlyphOutline(marker));
        ASSERT_FALSE(path.isEmpty()) << marker.toStdString();
        const QRectF box = path.boundingRect();
        // Bounds in the outline's own units; a glyph may reach above zero, to -150. The minimum
        // width catches an outline that parses but has lost most of its strokes.
        EXPECT_GE(box.left(), 0);
        EXPECT_LE(box.right(), 1000);
        EXPECT_GE(box.top(), -150);
        EXPECT_LE(box.bottom(), 900);
        EXPECT_GT(box.width(), 500);
        EXPECT_GE(path.toSubpathPolygons().size(), 3u);
    }
    EXPECT_EQ(ordinalMarker(0), u"壹"_s);
    EXPECT_EQ(ordinalMarker(3), u"肆"_s);
    // Only four numerals have outlines; another marker yields an empty string, not an error.
    EXPECT_TRUE(ordinalGlyphOutline(u"伍"_s).isEmpty());
}
