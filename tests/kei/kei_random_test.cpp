/*
 * Pins the exact numbers a seeded generator must give, then checks the bounds, evenness and reach
 * of its bounded draws and that two system-seeded generators differ.
 */
#include <gtest/gtest.h>

#include "kei/kei_random.h"

TEST(KeiRandom, SeedingFollowsSplitMix64ReferenceVectors) {
    quint64 state = 1234567;
    const quint64 expected[] = {6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL,
                                4593380528125082431ULL, 16408922859458223821ULL};
    for (quint64 e : expected) EXPECT_EQ(KeiRng::splitMix64(state), e);
}

TEST(KeiRandom, FixedSeedGivesFixedDraws) {
    KeiRng a(42);
    EXPECT_EQ(a.next64(), 1546998764402558742ULL);
    EXPECT_EQ(a.next64(), 6990951692964543102ULL);
    EXPECT_EQ(a.next64(), 12544586762248559009ULL);

    KeiRng b(42);
    QList<quint32> draws;
    // The draws follow the 64-bit outputs above scaled to the bound: those are about 0.08, 0.38
    // and 0.68 of 2⁶⁴, so times 10 they give 0, 3 and 6.
    for (int i = 0; i < 10; ++i) draws.append(b.nextBelow(10));
    EXPECT_EQ(draws, (QList<quint32>{0, 3, 6, 9, 9, 7, 7, 8, 7, 5}));
}

TEST(KeiRandom, BoundedDrawsStayInRangeAndSpreadEvenly) {
    KeiRng g(7);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(g.nextBelow(1), 0u);
    int counts[7] = {};
    for (int i = 0; i < 70000; ++i) {
        const quint32 v = g.nextBelow(7);
        ASSERT_LT(v, 7u);
        ++counts[v];
    }
    // 70000 / 7 = 10000 hits are expected per value with a standard deviation of about 93, so 400
    // leaves wide room.
    for (int c : counts) EXPECT_NEAR(c, 10000, 400);
    // Large bounds use the whole range, not just its low part.
    quint32 top = 0;
    for (int i = 0; i < 1000; ++i) top = std::max(top, g.nextBelow(1u << 27));
    // At least one of the 1000 draws must land in the top 1/128 of the range.
    EXPECT_GT(top, (1u << 27) - (1u << 20));
}

TEST(KeiRandom, SystemSeedsDiffer) {
    KeiRng a = KeiRng::fromSystem();
    KeiRng b = KeiRng::fromSystem();
    EXPECT_NE(a.next64(), b.next64());
}
