/*
 * Holds the identity table, the catalogue and the page registry to the same fourteen games in the
 * same order. Two parallel lists of keys and titles are the common reference, and each of the
 * three is compared with them by index. The remaining tests cover what a lookup gives for an
 * unknown key and how the text colours are derived from a game's primary colour.
 */
#include <gtest/gtest.h>

#include "games/game_identity.h"
#include "games/game_registry.h"

namespace {

// Entry i here and entry i of kTitles are the same game. A new game needs the same position in
// both, in the rows and pages tables below and in the sources they check, and the counts of 14
// change with it.
const QStringList kKeys = {"g2048", "gmem",    "gsudoku", "gnono",  "gslide",  "gsnake",  "gsheep",
                           "gjump", "gpeng",   "gbrake",  "gidiom", "gfeihua", "gliquid", "gridezidaru"};
const QStringList kTitles = {"2048",     "记忆卡牌", "数独", "数织",   "数字华容道", "贪吃蛇",   "羊了个羊",
                             "跳一跳",   "淘气小球", "dazo", "成语接龙", "飞花令",   "咕噜果冻", "铃渡"};

}  // namespace

TEST(GameIdentity, TableRowsInCatalogueOrder) {
    struct Row {
        const char* key;
        const char* tag;
        QRgb primary, deep, soft, ink;
    };
    const Row rows[] = {
        {"g2048", "数字", 0xFFE08A2E, 0xFFA96417, 0xFFF8E3C4, 0xFF4A2C0D},
        {"gmem", "记忆", 0xFFA9744B, 0xFF7B4E2C, 0xFFEDDFCB, 0xFF3D2817},
        {"gsudoku", "逻辑", 0xFF4C6FA8, 0xFF2E4A7C, 0xFFDCE4F4, 0xFF1B2B47},
        {"gnono", "像素", 0xFF4C8A68, 0xFF2C6547, 0xFFDAEBE0, 0xFF1A3A2A},
        {"gslide", "滑块", 0xFF996747, 0xFF6B4227, 0xFFEAD6C7, 0xFF3A2314},
        {"gsnake", "街机", 0xFF3E9E5B, 0xFF1F6E3A, 0xFFD6EEDB, 0xFF143C22},
        {"gsheep", "消除", 0xFF85AC5C, 0xFF587C38, 0xFFE7F0DA, 0xFF2C3D1E},
        {"gjump", "节奏", 0xFFCD6849, 0xFF96422A, 0xFFF6DCCF, 0xFF471F13},
        {"gpeng", "物理", 0xFFE1873B, 0xFFAC5C1C, 0xFFF9E2C8, 0xFF4A290E},
        {"gbrake", "速度", 0xFFBE4A33, 0xFF8A2D1D, 0xFFF3D6CC, 0xFF401510},
        {"gidiom", "文字", 0xFFB4443C, 0xFF822A26, 0xFFF0D6D0, 0xFF3B1714},
        {"gfeihua", "诗词", 0xFF3D7B77, 0xFF235653, 0xFFD6E9E6, 0xFF132E2C},
        {"gliquid", "果冻", 0xFF5FBE9C, 0xFF368A6C, 0xFFE0F3EA, 0xFF1C4636},
        {"gridezidaru", "音游", 0xFF2F6A62, 0xFF123E3B, 0xFFD3E7E1, 0xFF0C2321},
    };
    const auto ids = gameIdentities();
    // Stops the test on a different size, since the loop indexes rows and both lists by the
    // table's length.
    ASSERT_EQ(ids.size(), 14u);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(rows[i].key);
        const GameIdentity& id = identityOf(QString::fromLatin1(rows[i].key));
        EXPECT_EQ(&id, &ids[i]);  // a reference into the table: nothing allocated
        EXPECT_EQ(id.key, kKeys[int(i)]);
        EXPECT_EQ(id.title, kTitles[int(i)]);
        EXPECT_EQ(id.tag, QString::fromUtf8(rows[i].tag));
        EXPECT_EQ(id.primary, rows[i].primary);
        EXPECT_EQ(id.deep, rows[i].deep);
        EXPECT_EQ(id.soft, rows[i].soft);
        EXPECT_EQ(id.ink, rows[i].ink);
        EXPECT_EQ(qAlpha(id.primary), 255);
    }
    // The accent is optional: these two games have one, and the loop after them requires it to be
    // unset for the rest.
    EXPECT_EQ(identityOf("gliquid").accent, std::optional<QRgb>(0xFFF0A8BC));
    EXPECT_EQ(identityOf("gridezidaru").accent, std::optional<QRgb>(0xFFE3B878));
    for (const GameIdentity& id : ids)
        if (id.key != "gliquid" && id.key != "gridezidaru") EXPECT_FALSE(id.accent) << id.key.toStdString();
}

// Keys must match exactly: a capital, a leading slash or a trailing space is enough to miss.
// Comparing addresses shows that each miss yields the one shared fallback, not a copy.
TEST(GameIdentity, UnknownKeysGetTheFallback) {
    for (const QString key : {QStringLiteral("G2048"), QString(), QStringLiteral("missing"), QStringLiteral("/g2048"),
                              QStringLiteral("g2048 ")}) {
        const GameIdentity& id = identityOf(key);
        EXPECT_EQ(&id, &fallbackIdentity()) << key.toStdString();
    }
    const GameIdentity& f = fallbackIdentity();
    EXPECT_EQ(f.key, "missing");
    EXPECT_EQ(f.title, "游戏");
    EXPECT_EQ(f.tag, "休闲");
    EXPECT_EQ(f.primary, 0xFF9A9184u);
    EXPECT_EQ(f.deep, 0xFF6E675Cu);
    EXPECT_EQ(f.soft, 0xFFEDE8DCu);
    EXPECT_EQ(f.ink, 0xFF3A362Eu);
    EXPECT_FALSE(f.accent);
}

TEST(GameIdentity, DerivedColoursBlendWithoutRounding) {
    const GameIdentity& g = identityOf("g2048");
    // The ink is the primary moved 35 % towards 0x1A1410. Red goes from 224 to 224 - 69.3 = 154.7.
    const QColor ink = g.primaryInk();
    // Fractional channels: 0xE0 + 0.35 * (0x1A - 0xE0), not rounded to a step.
    EXPECT_NEAR(ink.redF(), (0xE0 + 0.35 * (0x1A - 0xE0)) / 255.0, 1e-4);
    EXPECT_NEAR(ink.greenF(), (0x8A + 0.35 * (0x14 - 0x8A)) / 255.0, 1e-4);
    EXPECT_NEAR(ink.blueF(), (0x2E + 0.35 * (0x10 - 0x2E)) / 255.0, 1e-4);
    EXPECT_NEAR(ink.alphaF(), 1.0, 1e-6);
    // Red lies 0.3 from the nearest whole step; a blend rounded to 8 bits would leave almost
    // nothing here.
    EXPECT_GT(std::fabs(ink.redF() * 255 - std::round(ink.redF() * 255)), 0.1);

    // On dark ground the primary moves 18 % towards white instead, so red goes from 47 to 47 +
    // 37.44 = 84.44.
    const QColor dark = identityOf("gridezidaru").onDark();
    EXPECT_NEAR(dark.redF(), (0x2F + 0.18 * (0xFF - 0x2F)) / 255.0, 1e-4);
    EXPECT_NEAR(dark.greenF(), (0x6A + 0.18 * (0xFF - 0x6A)) / 255.0, 1e-4);
    EXPECT_NEAR(dark.blueF(), (0x62 + 0.18 * (0xFF - 0x62)) / 255.0, 1e-4);

    for (const GameIdentity& id : gameIdentities()) EXPECT_EQ(id.onPrimary().rgba(), 0xFFFFFDF8u) << id.key.toStdString();
    EXPECT_EQ(fallbackIdentity().onPrimary().rgba(), 0xFFFFFDF8u);
    // A light primary takes the dark ink.
    GameIdentity pale = fallbackIdentity();
    // pale is a copy, so the shared fallback keeps its own colour for other tests.
    pale.primary = 0xFFF8E3C4;
    EXPECT_EQ(pale.onPrimary().rgba(), 0xFF23211Cu);
}

TEST(GameCatalog, SameKeysAndTitlesAsTheIdentityTable) {
    const auto rows = gameCatalog();
    ASSERT_EQ(rows.size(), 14u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].key, kKeys[int(i)]);
        EXPECT_EQ(rows[i].title, kTitles[int(i)]);
        // Looks the title up by key rather than by index, which ties the two tables together even
        // apart from their order.
        EXPECT_EQ(identityOf(rows[i].key).title, rows[i].title);
    }
    EXPECT_EQ(gameKeys(), kKeys);
    ASSERT_TRUE(catalogEntry("gfeihua"));
    EXPECT_EQ(catalogEntry("gfeihua")->title, "飞花令");
    // Unlike identityOf, the catalogue has no fallback row: an unknown key, or one in the wrong
    // case, returns nothing.
    EXPECT_FALSE(catalogEntry("missing"));
    EXPECT_FALSE(catalogEntry("GFEIHUA"));
}

TEST(GameRegistry, EveryKeyOpensItsPageAndNothingElseDoes) {
    // In the order of kKeys, as the loop pairs them by index; some page names differ from their
    // keys, such as BrakeWeb for gbrake.
    const GamePage pages[] = {GamePage::G2048, GamePage::Memory, GamePage::Sudoku,   GamePage::Nono,  GamePage::Slide,
                              GamePage::Snake, GamePage::Sheep,  GamePage::Jump,     GamePage::Peng,  GamePage::BrakeWeb,
                              GamePage::Idiom, GamePage::Feihua, GamePage::Liquid,   GamePage::Ridezidaru};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(gamePageFor(kKeys[i]), pages[i]) << kKeys[i].toStdString();
    // Keys that name no game, the empty one included, lead to the Missing page instead of failing.
    for (const QString key : {QStringLiteral("/gsudoku"), QString(), QStringLiteral("missing"), QStringLiteral("GSUDOKU")})
        EXPECT_EQ(gamePageFor(key), GamePage::Missing) << key.toStdString();
}
