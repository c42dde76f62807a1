/*
 * Pins the level table: chapter layout, rules each row must meet, chosen literal values, the reed
 * mazes of levels 73 to 78 and index clamping. The tests read the rows through levelTable(),
 * levelChapters() and levelAt(), and the row check also builds an Engine to ask whether the start
 * cell can be walked. Indexes start at zero while level numbers start at one, so t[71] is level
 * 72.
 */
#include <gtest/gtest.h>

#include "games/ridezidaru/engine.h"
#include "games/ridezidaru/levels.h"

#include <cmath>
#include <set>

using namespace ridezidaru;

TEST(LevelTable, HasSeventyEightRowsInSevenChapters) {
    const auto& t = levelTable();
    // Fatal on purpose: the loops below read up to t[77], so a shorter table must stop the test
    // here.
    ASSERT_EQ(t.size(), kLevelCount);

    struct Chapter {
        const char* title;
        int first, last;  // level numbers
    } expected[] = {
        {"第一章 · 初纹", 1, 8},   {"第二章 · 回声", 9, 20},  {"第三章 · 双生", 21, 32},
        {"第四章 · 暗流", 33, 44}, {"第五章 · 浅滩", 45, 56}, {"第六章 · 合鸣", 57, 72},
        {"第七章 · 涡潮", 73, 78},
    };
    const auto& chapters = levelChapters();
    ASSERT_EQ(chapters.size(), 7);
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(chapters[c].title, QString::fromUtf8(expected[c].title));
        QList<int> indexes;
        // Checks the link both ways: rows must name their chapter, and the chapter must list
        // exactly those rows in ascending order. Levels 9 to 20 become indexes 8 to 19.
        for (int n = expected[c].first; n <= expected[c].last; ++n) {
            indexes.append(n - 1);
            EXPECT_EQ(t[n - 1].chapter, chapters[c].title) << "level " << n;
        }
        EXPECT_EQ(chapters[c].indexes, indexes) << chapters[c].title.toStdString();
    }
}

TEST(LevelTable, RowsAreWellFormed) {
    const auto& t = levelTable();
    for (int i = 0; i < t.size(); ++i) {
        const LevelSpec& l = t[i];
        SCOPED_TRACE("level " + std::to_string(i + 1));
        // Shapes cycle with the index, so level 8 (index 7) has shape 1.
        EXPECT_EQ(l.shape, i % 6);
        EXPECT_TRUE(l.name.size() == 2 || l.name.size() == 3) << l.name.toStdString();
        EXPECT_EQ(l.intro.count(u'\n'), 1);
        EXPECT_LE(l.hint.count(u'\n'), 1);
        EXPECT_FALSE(l.hint.isEmpty());
        EXPECT_GE(l.petals.size(), 1);
        EXPECT_GT(l.bay.radius, 1);
        EXPECT_EQ(l.heavy, i < 72);
        // Works in both directions: levels 73, 75 and 77 need at least one vortex, and the other
        // levels must have none.
        EXPECT_EQ(l.vortices.isEmpty(), !(i == 72 || i == 74 || i == 76));

        // The bell starts on a walkable cell, and no petal starts aground or in the bay.
        Engine e(i);
        EXPECT_TRUE(e.canWalkCell(l.startX, l.startY));
        for (const auto& p : l.petals) {
            EXPECT_TRUE(inWater(l.shape, p.x, p.y, kStrandMargin)) << p.x << "," << p.y;
            // The slack lets a petal sit slightly inside the edge: with a bay radius of 1.25, a
            // distance of 1.2 still passes.
            EXPECT_GE(std::hypot(p.x - l.bay.x, p.y - l.bay.y), l.bay.radius - 0.05);
        }
    }
}

TEST(LevelTable, SpotChecksAgainstTheDesign) {
    const auto& t = levelTable();
    EXPECT_EQ(t[0].name, QStringLiteral("初纹"));
    EXPECT_EQ(t[0].intro, QStringLiteral("新机制 · 铃波\n每走一步，都会荡开一圈波。"));
    EXPECT_EQ(t[69].name, QStringLiteral("石芦潮"));
    EXPECT_EQ(t[13].hint, QStringLiteral("墨石会挡住直线，换一个角度再试。\n回音石还会再响一次，留意回声的方向。"));

    EXPECT_EQ(t[36].petals[0].size, 0.7);  // light petal
    EXPECT_EQ(t[37].petals[0].size, 1.7);  // heavy petal
    EXPECT_EQ(t[43].petals[0].size, 0.8);
    EXPECT_EQ(t[43].petals[1].size, 1.3);
    EXPECT_EQ(t[71].petals.size(), 3);

    // Both start outside the expected range, so real rows replace them. The type has to match
    // charges, since std::max and std::min take two values of one type.
    qint64 most = 0, fewest = 1000;
    for (const auto& l : t) {
        most = std::max(most, l.charges);
        fewest = std::min(fewest, l.charges);
    }
    EXPECT_EQ(most, 31);
    EXPECT_EQ(fewest, 8);
    EXPECT_EQ(t[43].charges, 31);
    EXPECT_EQ(t[71].charges, 31);
    EXPECT_EQ(t[0].charges, 8);
    EXPECT_EQ(t[36].charges, 8);

    const LevelSpec& r72 = t[71];
    ASSERT_EQ(r72.rocks.size(), 1);
    EXPECT_EQ(r72.rocks[0].x, 4.35);
    ASSERT_EQ(r72.currents.size(), 1);
    EXPECT_EQ(r72.currents[0].vy, -0.03);
    EXPECT_EQ(t[9].rocks.size(), 4);   // the rock wall of level 10
    EXPECT_EQ(t[32].currents.size(), 3);
    EXPECT_EQ(t[19].echoes.size(), 2);
}

TEST(LevelTable, ReedMazesOfTheLastChapter) {
    const auto& t = levelTable();
    const int counts[6] = {129, 148, 150, 149, 161, 153};
    for (int k = 0; k < 6; ++k) {
        const LevelSpec& l = t[72 + k];
        SCOPED_TRACE("level " + std::to_string(73 + k));
        EXPECT_EQ(l.reeds.size(), counts[k]);
        EXPECT_EQ(l.charges, k == 0 ? 10 : k == 1 ? 11 : 12);
        EXPECT_EQ(l.bay.x, 4.5);
        EXPECT_EQ(l.bay.y, 10.0);
        EXPECT_EQ(l.bay.radius, 1.25);
        ASSERT_EQ(l.petals.size(), 1);
        EXPECT_EQ(l.petals[0].x, 6.0);
        EXPECT_EQ(l.petals[0].y, 10.0);
        // Each maze has a single rock or a single echo, never both.
        EXPECT_EQ(l.rocks.size() + l.echoes.size(), 1);
        std::set<std::pair<int, int>> cells;
        for (const auto& r : l.reeds) {
            EXPECT_EQ(r.radius, 0.3);
            // Reeds stand at cell centres: x = 9.5 gives column 9, and any other fraction fails
            // the floor comparison.
            const double cx = r.x - 0.5, cy = r.y - 0.5;
            EXPECT_EQ(cx, std::floor(cx));
            EXPECT_EQ(cy, std::floor(cy));
            EXPECT_TRUE(cx >= 0 && cx < 12 && cy >= 0 && cy < 20);
            EXPECT_TRUE(cells.insert({int(cx), int(cy)}).second) << "two reeds in one cell";
        }
        // A reed here would share the cell the bell starts on.
        EXPECT_FALSE(cells.count({int(l.startX), int(l.startY)}));
    }
    // Spot rows of the maze of level 77: row 3 holds reeds at columns 1-3 and 9-10 only.
    std::set<int> row3;
    // Exact comparison works because 3.5 has an exact double value; it picks the reeds of row 3.
    for (const auto& r : t[76].reeds)
        if (r.y == 3.5) row3.insert(int(r.x - 0.5));
    EXPECT_EQ(row3, (std::set<int>{1, 2, 3, 9, 10}));
    // No reed stands before the last chapter outside levels 45..72.
    for (int i = 0; i < 44; ++i) EXPECT_TRUE(t[i].reeds.isEmpty()) << i + 1;
}

TEST(LevelTable, AtClampsTheIndex) {
    // Comparing addresses proves that levelAt returns the table's own row and not a copy.
    EXPECT_EQ(&levelAt(-5), &levelTable()[0]);
    EXPECT_EQ(&levelAt(78), &levelTable()[77]);
    EXPECT_EQ(&levelAt(40), &levelTable()[40]);
}
