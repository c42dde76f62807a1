#pragma once
// The home grid as data: the thirteen card kinds, the two grid forms, the
// two fixed slot tables and the arithmetic that turns a table into card
// rectangles. No widgets here; the grid view and the tests share it.

#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

#include "theme/field_tone.h"

struct GameCardData;
struct ToolItem;
struct DriverItem;

// The index order matters: views and tones are chosen by it.
enum class HomeCardId { checkin, todo, mood, ledger, velmor, weather, cook, calendar, quote, cardCollection, mbti, game, res };
inline constexpr int kHomeCardKinds = 13;

// wide: 12 grid columns; compact: 6.
enum class HomeForm { wide, compact };

struct HomeSlot {
    HomeCardId id = HomeCardId::checkin;
    QString key;  // game key for `game`, "tool:" / "driver:" + name for `res`
    int col = 0;
    int row = 0;
    int w = 1;
    int h = 1;
};

// One slot placed against a grid width.
struct HomeCardPlacement {
    HomeSlot slot;
    QRectF rect;
    int entranceIndex = 0;  // position when sorted by row, then column
};

struct HomeBentoLayout {
    static constexpr double kGap = 14;
    static constexpr double kRowPitch = 64;  // 50 of card + the gap
    static constexpr double kRowHeight = 50;
    static constexpr int kEntranceMs = 220;
    static constexpr int kStaggerMs = 40;
    static constexpr int kMaxStaggerSteps = 8;

    static int columns(HomeForm form) { return form == HomeForm::wide ? 12 : 6; }
    static const QList<HomeSlot>& table(HomeForm form);
    // The rectangles of the form's table laid out against `width`, in
    // table order.
    static QList<HomeCardPlacement> layout(HomeForm form, double width);
    static QList<HomeCardPlacement> layout(const QList<HomeSlot>& all, int columns, double width);
    // Delay of an entrance index: 40 ms a step, at most 320 ms.
    static int entranceDelayMs(int entranceIndex);
};

// The tone each kind's card sits on.
FieldTone homeCardTone(HomeCardId id);
// "checkin", "todo", ... (object names and logs).
QString homeCardName(HomeCardId id);

// Rows of the grid row where `slot` starts: the tallest h among the slots
// starting in that row, at least the slot's own.
int rowHeightOf(const HomeSlot& slot, const QList<HomeSlot>& all);
// 180 for no slots; else the bottom of the lowest row, at least 80.
double homeGridHeight(const QList<HomeSlot>& all);

// Lookups of the keyed cards; null for unknown or unprefixed keys.
std::optional<GameCardData> gameCardByKey(const QString& key);
const ToolItem* toolByItem(const QString& item);
const DriverItem* driverByItem(const QString& item);
