/*
 * Maps a sign's kind to its proposed step from a fixed table and derives from that the minutes a
 * timed step needs. The table is built on the first call and lives until the program ends, so the
 * returned references stay valid.
 */
#include "checkin/daily_actions.h"

#include <QHash>

using namespace Qt::StringLiterals;

const CheckinActionPlan& checkinPlanForKind(const QString& kind) {
    static const QHash<QString, CheckinActionPlan> plans = {
        {u"career"_s, {u"task"_s, u"去计划"_s, u"/todo"_s, false, 0, u"选一条今天的任务推进；它完成时自动盖章"_s}},
        {u"study"_s, {u"focus"_s, u"专注十分钟"_s, u"/todo/focus"_s, false, 10, u"专注满十分钟自动盖章"_s}},
        {u"action"_s, {u"focus"_s, u"开始五分钟"_s, u"/todo/focus"_s, false, 5, u"先做五分钟，专注满五分钟自动盖章"_s}},
        {u"rest"_s, {u"listen"_s, u"去栖岚"_s, u"/velmor"_s, false, 10, u"前台有效播放满十分钟自动盖章"_s}},
        {u"body"_s, {u"listen"_s, u"去栖岚"_s, u"/velmor"_s, false, 5, u"听一会儿声音，满五分钟自动盖章"_s}},
        {u"money"_s, {u"ledger"_s, u"记一笔"_s, u"/ledger"_s, false, 0, u"新增一条账本记录后自动盖章"_s}},
        {u"social"_s, {u"community"_s, u"去回应"_s, u"/plenk"_s, false, 0, u"发出一句回应后自动盖章"_s}},
        {u"heart"_s, {u"note"_s, u"写下来"_s, std::nullopt, true, 0, u"写一句心情，保存回签即盖章"_s}},
        {u"idea"_s, {u"note"_s, u"写下来"_s, std::nullopt, true, 0, u"记一条笔记，或保存一句回签，都会盖章"_s}},
    };
    static const CheckinActionPlan manual{u"manual"_s, u"我自己完成了"_s, std::nullopt, false, 0, u"这一签没有固定入口，做完就点一下"_s};
    const auto it = plans.constFind(kind);
    return it == plans.cend() ? manual : *it;
}

bool checkinActionTextEditable(const CheckinDayEntry& entry) { return !entry.done() && !entry.reflectionUpdatedAt; }

// The kind's own minutes win over the type: "study" needs 10 and "action" 5. A kind with 0
// minutes, such as "career", falls back to 5 for focus and 10 for any other type.
int checkinThreshold(const QString& actionType, const QString& kind) {
    const int minutes = checkinPlanForKind(kind).minutes;
    if (minutes > 0) return minutes;
    return actionType == u"focus" ? 5 : 10;
}
