/*
 * Holds the game generators to fixed draws, so that a seed keeps giving the same numbers through
 * whichever class is used. A pinned row goes through one shared helper three times, for GameRandom
 * built two ways and for SudokuRandom, while KeiRng and PondRandom are checked against columns of
 * their own. Generators carry state from draw to draw, so a check depends on the order of the
 * draws before it. The remaining tests cover equality, unseeded generators and the edges of the
 * bounded and real draws.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "games/game_random.h"
#include "games/ridezidaru/pond_random.h"
#include "games/sudoku/sudoku_random.h"
#include "kei/kei_random.h"

// The draws below were taken from the sudoku's, the relationship test's and
// the pond's own generators before they moved onto GameRandom: saved sudoku
// games regenerate from their seed, so none of these may ever change.
namespace {

// One row per seed. The fields u64, int9, intBig and shuffled are read in that order from one
// running generator, so adding, dropping or moving a draw shifts the values after it. The columns
// below7 and pondU64 start again from the seed.
struct Pinned {
    std::int64_t seed;
    std::uint64_t u64[3];
    int int9[12];
    int intBig[4];  // nextInt(1000003)
    int shuffled[9];
    unsigned below7[6];  // a fresh generator: two 64-bit draws, then nextBelow(7)
    std::uint64_t pondU64[2];
    double pondDouble[3];
};

const Pinned kPinned[] = {
    {0,
     {11091344671253066420ULL, 13793997310169335082ULL, 1900383378846508768ULL},
     {3, 6, 8, 3, 4, 7, 8, 1, 0, 0, 5, 4},
     {296366, 704438, 188686, 549782},
     {8, 6, 9, 5, 7, 2, 4, 3, 1},
     {0, 2, 5, 6, 2, 3},
     {16294208416658607535ULL, 7960286522194355700ULL},
     {0.026433771592597743, 0.97088197815382848, 0.10634669156721244}},
    {1,
     {12966619160104079557ULL, 9600361134598540522ULL, 10590380919521690900ULL},
     {3, 6, 1, 0, 3, 7, 4, 8, 8, 8, 6, 5},
     {890544, 80456, 491361, 45820},
     {6, 3, 9, 5, 2, 7, 8, 4, 1},
     {4, 2, 4, 1, 0, 2},
     {10451216379200822465ULL, 13757245211066428519ULL},
     {0.97100275358679622, 0.44435921705577208, 0.44426470082635805}},
    {42,
     {1546998764402558742ULL, 6990951692964543102ULL, 12544586762248559009ULL},
     {8, 8, 6, 6, 7, 6, 5, 6, 2, 7, 2, 6},
     {877769, 616763, 851392, 707542},
     {6, 8, 5, 9, 4, 3, 2, 1, 7},
     {4, 6, 6, 5, 5, 5},
     {13679457532755275413ULL, 2949826092126892291ULL},
     {0.27860113025513866, 0.34419071652363753, 0.038030168540246212}},
    {-1,
     {10328197420357168392ULL, 14156678507024973869ULL, 9357971779955476126ULL},
     {6, 5, 6, 3, 6, 5, 5, 2, 0, 4, 4, 1},
     {776528, 185081, 745941, 432890},
     {2, 6, 8, 4, 3, 7, 9, 1, 5},
     {3, 5, 3, 5, 2, 5},
     {16490336266968443936ULL, 16834447057089888969ULL},
     {0.21948196289526756, 0.42623444944516642, 0.70557064896957089}},
    {20240601,
     {6446358155551860797ULL, 9098221673444780841ULL, 16619724908671196422ULL},
     {5, 6, 3, 0, 3, 8, 3, 3, 3, 2, 1, 7},
     {603875, 432570, 404726, 278442},
     {2, 3, 5, 8, 4, 9, 1, 6, 7},
     {6, 4, 4, 2, 0, 2},
     {470456245648421624ULL, 11696867311691464299ULL},
     {0.0083074666827915866, 0.82911538780176119, 0.023061049039953652}},
    {9007199254740993LL,
     {11677408946789883766ULL, 11800337951643701003ULL, 3798606923865420010ULL},
     {3, 0, 3, 7, 4, 5, 0, 0, 4, 7, 7, 0},
     {465809, 269001, 137891, 108792},
     {1, 4, 3, 7, 5, 6, 2, 8, 9},
     {1, 2, 0, 3, 6, 3},
     {386430782533759031ULL, 13113306883110016354ULL},
     {0.29551157256380789, 0.62082071620561396, 0.88978300279311462}},
};

// The sudoku's sequence: three words, twelve digits, four large draws, a shuffle.
template <typename R>
void expectSudokuSequence(R& r, const Pinned& p) {
    for (std::uint64_t v : p.u64) EXPECT_EQ(r.nextU64(), v);
    for (int v : p.int9) EXPECT_EQ(r.nextInt(9), v);
    for (int v : p.intBig) EXPECT_EQ(r.nextInt(1000003), v);
    // The shuffle permutes the order it is given, so the expected list only holds when starting
    // from 1 to 9 ascending and after the 19 calls above.
    std::vector<int> list{1, 2, 3, 4, 5, 6, 7, 8, 9};
    r.shuffle(list);
    EXPECT_EQ(list, std::vector<int>(std::begin(p.shuffled), std::end(p.shuffled)));
}

}  // namespace

TEST(GameRandom, SeededSequencesAreThoseOfTheFormerGenerators) {
    for (const Pinned& p : kPinned) {
        SCOPED_TRACE(p.seed);
        // Seed -1 wraps to 18446744073709551615 in this cast, which C++ defines for unsigned
        // types. SudokuRandom takes the signed seed as it is and must arrive at the same sequence.
        GameRandom shared(static_cast<std::uint64_t>(p.seed));
        expectSudokuSequence(shared, p);
        SudokuRandom sudoku(p.seed);
        expectSudokuSequence(sudoku, p);
        GameRandom created = GameRandom::create(static_cast<std::uint64_t>(p.seed));
        expectSudokuSequence(created, p);

        // KeiRng has to give the same 64-bit words as the shared sequence. The two reads check
        // that and also bring it to the position where below7 was taken.
        KeiRng kei(static_cast<quint64>(p.seed));
        EXPECT_EQ(kei.next64(), p.u64[0]);
        EXPECT_EQ(kei.next64(), p.u64[1]);
        for (unsigned v : p.below7) EXPECT_EQ(kei.nextBelow(7), v);

        // The pond has a sequence of its own: seed 0 opens with 16294208416658607535 here, but
        // with 11091344671253066420 in the shared one.
        ridezidaru::PondRandom pond(static_cast<std::uint64_t>(p.seed));
        for (std::uint64_t v : p.pondU64) EXPECT_EQ(pond.nextU64(), v);
        for (double v : p.pondDouble) EXPECT_DOUBLE_EQ(pond.nextDouble(), v);
    }
}

TEST(GameRandom, SameSeedSameDrawsAndUnseededGeneratorsDiffer) {
    GameRandom a = GameRandom::create(77), b = GameRandom::create(77);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.nextU64(), b.nextU64());
    EXPECT_TRUE(a == b);
    std::set<std::uint64_t> firsts;
    // A set drops duplicates, so a size of 8 means that no two unseeded generators opened with the
    // same word.
    for (int i = 0; i < 8; ++i) firsts.insert(GameRandom::create().nextU64());
    EXPECT_EQ(firsts.size(), 8u);
}

TEST(GameRandom, BoundedDrawsAndRealsStayInRange) {
    GameRandom r(5);
    EXPECT_EQ(r.nextInt(0), 0);
    EXPECT_EQ(r.nextInt(1), 0);
    EXPECT_EQ(r.nextInt(-3), 0);
    int counts[6] = {};
    for (int i = 0; i < 60000; ++i) {
        const int v = r.nextInt(6);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 6);
        ++counts[v];
    }
    // 60000 draws over 6 values give 10000 each on average, with a standard deviation of about 91,
    // so 400 is a wide margin. The seed is fixed, so the counts are the same on every run.
    for (int c : counts) EXPECT_NEAR(c, 10000, 400);
    double lo = 1, hi = 0;
    for (int i = 0; i < 10000; ++i) {
        const double d = r.nextDouble();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    EXPECT_LT(lo, 0.01);
    EXPECT_GT(hi, 0.99);
    // With all 64 bits set the result must be the largest double below 1. Dividing the full word
    // by 2^64 would round up to 1.0 and break the half-open range.
    EXPECT_DOUBLE_EQ(GameRandom::unitDouble(~0ULL), 1.0 - 0x1.0p-53);
}
