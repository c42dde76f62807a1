/*
 * Serves the games catalogue and resolves keys against two tables joined only by key text. The
 * card rows are copied once from the identity table and then shared, so the entry lookup and the
 * key list both follow its order; the page table is separate and its order carries no meaning.
 */
#include "games/game_registry.h"

#include <array>

#include "games/game_identity.h"

namespace {

struct PageRow {
    const char* key;
    GamePage page;
};

// A catalogue key without a row here resolves to Missing, so a new game needs a row in both
// tables.
constexpr std::array<PageRow, 14> kPages = {{
    {"g2048", GamePage::G2048},
    {"gmem", GamePage::Memory},
    {"gsudoku", GamePage::Sudoku},
    {"gnono", GamePage::Nono},
    {"gslide", GamePage::Slide},
    {"gsnake", GamePage::Snake},
    {"gsheep", GamePage::Sheep},
    {"gjump", GamePage::Jump},
    {"gpeng", GamePage::Peng},
    {"gbrake", GamePage::BrakeWeb},
    {"gidiom", GamePage::Idiom},
    {"gfeihua", GamePage::Feihua},
    {"gliquid", GamePage::Liquid},
    {"gridezidaru", GamePage::Ridezidaru},
}};

}  // namespace

std::span<const GameCardData> gameCatalog() {
    // The titles are the identity table's, so the two never disagree.
    static const std::array<GameCardData, 14> rows = [] {
        std::array<GameCardData, 14> r;
        const auto ids = gameIdentities();
        // Reads the first fourteen identities, so that table must hold at least that many.
        for (size_t i = 0; i < r.size(); ++i) r[i] = {ids[i].key, ids[i].title};
        return r;
    }();
    return rows;
}

std::optional<GameCardData> catalogEntry(const QString& key) {
    for (const GameCardData& row : gameCatalog())
        if (row.key == key) return row;
    return std::nullopt;
}

const QStringList& gameKeys() {
    static const QStringList keys = [] {
        QStringList k;
        for (const GameCardData& row : gameCatalog()) k.append(row.key);
        return k;
    }();
    return keys;
}

GamePage gamePageFor(const QString& key) {
    for (const PageRow& row : kPages)
        if (key == QLatin1String(row.key)) return row.page;
    return GamePage::Missing;
}
