/*
 * Places the home page's cards on a grid and answers lookups about a card. A HomeSlot gives a
 * card's place in grid units; layout() turns the slots into pixel rectangles and ranks them for
 * the entrance animation, whose delay entranceDelayMs() derives from the rank. The grid height and
 * the rectangles both rely on rowHeightOf(), so they agree on how tall a row is.
 */
#include "home/home_bento_layout.h"

#include "data/resource_library.h"
#include "games/game_registry.h"

#include <algorithm>

namespace {

QList<HomeSlot> _wideTable() {
    using K = HomeCardId;
    // The numbers are column, row, width and height. Each band starts where the one above ends (0
    // + 3 = 3, 3 + 3 = 6, 6 + 2 = 8) and its widths add up to 12.
    return {
        {K::checkin, {}, 0, 0, 6, 3},
        {K::weather, {}, 6, 0, 6, 3},
        {K::mood, {}, 0, 3, 6, 3},
        {K::velmor, {}, 6, 3, 6, 3},
        {K::cook, {}, 0, 6, 12, 2},
        {K::mbti, {}, 0, 8, 6, 2},
        {K::cardCollection, {}, 6, 8, 6, 2},
        {K::res, QStringLiteral("tool:视野live"), 0, 10, 6, 2},
        {K::res, QStringLiteral("tool:玩法抽签"), 6, 10, 6, 2},
        {K::quote, {}, 0, 12, 12, 2},
    };
}

// The compact table halves every column and width of the wide one.
QList<HomeSlot> _compactTable() {
    QList<HomeSlot> out = _wideTable();
    for (HomeSlot& s : out) {
        // The halving is exact only while the wide table keeps even columns and widths: column 6,
        // width 6 becomes 3 and 3.
        s.col /= 2;
        s.w /= 2;
    }
    return out;
}

}  // namespace

const QList<HomeSlot>& HomeBentoLayout::table(HomeForm form) {
    static const QList<HomeSlot> wide = _wideTable();
    static const QList<HomeSlot> compact = _compactTable();
    return form == HomeForm::wide ? wide : compact;
}

int rowHeightOf(const HomeSlot& slot, const QList<HomeSlot>& all) {
    int rh = slot.h;
    // Only slots that start on the same row count, so heights 2 and 3 side by side both become 3.
    for (const HomeSlot& s : all)
        if (s.row == slot.row) rh = std::max(rh, s.h);
    return rh;
}

double homeGridHeight(const QList<HomeSlot>& all) {
    if (all.isEmpty()) return 180;
    double bottom = 0;
    // A row's pitch includes the gap below it, so the gap after the last row is taken off again.
    for (const HomeSlot& s : all)
        bottom = std::max(bottom, (s.row + rowHeightOf(s, all)) * HomeBentoLayout::kRowPitch - HomeBentoLayout::kGap);
    return std::max(bottom, 80.0);
}

QList<HomeCardPlacement> HomeBentoLayout::layout(const QList<HomeSlot>& all, int columns, double width) {
    const int n = std::max(columns, 1);
    // n columns have n - 1 gaps between them; n is at least 1, so this never divides by zero.
    const double cw = (width - (n - 1) * kGap) / n;

    QList<int> order(all.size());
    for (int i = 0; i < order.size(); ++i) order[i] = i;
    // Reading order, top to bottom and then left to right; slots on the same cell keep their list
    // order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (all[a].row != all[b].row) return all[a].row < all[b].row;
        return all[a].col < all[b].col;
    });
    QList<int> entrance(all.size());
    // Inverts the order into a rank for each slot: rows 6, 0, 3 sort to indexes 1, 2, 0 and give
    // ranks 2, 0, 1.
    for (int pos = 0; pos < order.size(); ++pos) entrance[order[pos]] = pos;

    QList<HomeCardPlacement> out;
    out.reserve(all.size());
    for (int i = 0; i < all.size(); ++i) {
        const HomeSlot& s = all[i];
        const int rh = rowHeightOf(s, all);
        // A card also covers the gaps between its own columns, so two cards of 6 in 12 columns,
        // with one gap between them, fill the width exactly.
        const QRectF rect(s.col * (cw + kGap), s.row * kRowPitch, s.w * cw + (s.w - 1) * kGap,
                          rh * kRowHeight + (rh - 1) * kGap);
        out.append({s, rect, entrance[i]});
    }
    return out;
}

QList<HomeCardPlacement> HomeBentoLayout::layout(HomeForm form, double width) {
    return layout(table(form), columns(form), width);
}

int HomeBentoLayout::entranceDelayMs(int entranceIndex) {
    // Cards past the last step share the longest delay, so a long list does not keep its end
    // waiting.
    return kStaggerMs * std::clamp(entranceIndex, 0, kMaxStaggerSteps);
}

FieldTone homeCardTone(HomeCardId id) {
    using K = HomeCardId;
    switch (id) {
    case K::checkin:
    case K::todo: return FieldTone::primary;
    case K::mood:
    case K::mbti:
    case K::game: return FieldTone::warm;
    case K::ledger:
    case K::velmor:
    case K::quote: return FieldTone::deep;
    case K::weather:
    case K::calendar:
    case K::res: return FieldTone::light;
    case K::cook:
    case K::cardCollection: return FieldTone::glass;
    }
    return FieldTone::primary;
}

QString homeCardName(HomeCardId id) {
    // Indexed by the enum's numeric value, so the names must stay in the order of HomeCardId.
    static const char* names[kHomeCardKinds] = {"checkin", "todo",    "mood",  "ledger",         "velmor",
                                                "weather", "cook",    "calendar", "quote", "cardCollection",
                                                "mbti",    "game",    "res"};
    const int i = int(id);
    return i >= 0 && i < kHomeCardKinds ? QString::fromLatin1(names[i]) : QString();
}

std::optional<GameCardData> gameCardByKey(const QString& key) { return catalogEntry(key); }

// "tool:视野live" looks up "视野live"; an item without the prefix gives null.
const ToolItem* toolByItem(const QString& item) {
    static const QString prefix = QStringLiteral("tool:");
    if (!item.startsWith(prefix)) return nullptr;
    return toolNamed(item.mid(prefix.size()));
}

// Works like toolByItem() with its own prefix, so one item can never match both.
const DriverItem* driverByItem(const QString& item) {
    static const QString prefix = QStringLiteral("driver:");
    if (!item.startsWith(prefix)) return nullptr;
    return driverNamed(item.mid(prefix.size()));
}
