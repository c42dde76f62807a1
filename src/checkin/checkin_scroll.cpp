/*
 * Works out what the scroll page and the poster show from volumes and day entries passed in,
 * without keeping any state. Volume lookups expect the list as buildCheckinVolumes returns it,
 * numbered from 1 in order. Where several states could apply to a day, a reflection outranks a
 * finished step.
 */
#include "checkin/checkin_scroll.h"

#include <algorithm>

using namespace Qt::StringLiterals;

CheckinVolume checkinShownVolume(const QList<CheckinVolume>& volumes, const CheckinVolume& current,
                                 std::optional<int> requested) {
    if (volumes.isEmpty()) {
        if (!requested) return current;
        return CheckinVolume{*requested, {}};
    }
    // With three volumes a request for 9 shows volume 3 and one for 0 shows volume 1. The empty
    // list was handled above because clamp needs an upper bound of at least 1 and last() needs an
    // element.
    const int n = std::clamp(requested.value_or(volumes.last().number), 1, int(volumes.size()));
    for (const CheckinVolume& v : volumes)
        if (v.number == n) return v;
    return volumes.last();
}

std::optional<int> checkinSteppedVolume(const QList<CheckinVolume>& volumes, int shown, int delta) {
    if (volumes.isEmpty()) return std::nullopt;
    const int target = shown + delta;
    if (target < 1 || target > int(volumes.size())) return std::nullopt;
    return target;
}

CheckinVolume checkinVolumeNumbered(const QList<CheckinVolume>& volumes, int n) {
    // Checked first because at() requires a valid index; volume n sits at n - 1.
    if (volumes.size() < n || n < 1) return CheckinVolume{n, {}};
    return volumes.at(n - 1);
}

std::optional<QString> checkinSyncStripText(const CheckinSyncState& s) {
    // The order sets the priority: a running sync hides the other states, and message is used only
    // when there is a problem and the user is no guest.
    if (s.syncing) return u"正在同步这几天的记录…"_s;
    if (s.guest) return u"游客记录只存在这台设备；登录后会按今天的记录开始同步。"_s;
    if (s.problem) return s.message.value_or(u"已存本机，联网后再同步"_s);
    if (s.conflictDate) return u"另一台设备改过同一天的回签，本机文字已保留。"_s;
    return std::nullopt;
}

CheckinSlotLook checkinSlotLook(const QList<CheckinDayEntry>& entries, int slot) {
    if (slot < 0 || slot >= entries.size()) return CheckinSlotLook::empty;
    return entries.at(slot).reflected() ? CheckinSlotLook::reflected : CheckinSlotLook::visited;
}

std::optional<QString> checkinStampText(const CheckinDayEntry& e) {
    if (e.reflected()) return u"已回签"_s;
    if (e.done()) return u"已做到"_s;
    return std::nullopt;
}

namespace {
QString oneLine(QString text) {
    // The pair goes first, so a CRLF break becomes one space and not two.
    text.replace(u"\r\n"_s, u" "_s);
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}
}  // namespace

ColorMatrix checkinMutedMatrix() {
    // Each row holds four weights and an offset. Red and green weights add up to 1 and blue's to
    // 0.98, so a grey of 100 becomes 108, 108, 106; alpha is unchanged.
    return {{0.88, 0.07, 0.05, 0, 8, 0.07, 0.88, 0.05, 0, 8, 0.05, 0.05, 0.88, 0, 8, 0, 0, 0, 1, 0}};
}

QString checkinReflectionLine(const CheckinDayEntry& e) {
    if (!e.hasText()) return {};
    return oneLine(e.reflectionText);
}

QString checkinPosterExcerpt(const CheckinVolume& v) {
    // Entries are in date order, so walking backwards meets the latest text first.
    for (auto it = v.entries.crbegin(); it != v.entries.crend(); ++it) {
        if (!it->hasText()) continue;
        const QString line = oneLine(it->reflectionText).trimmed();
        // A line of exactly 34 units is returned whole; at 35 it is cut and the ellipsis comes on
        // top of the units kept.
        if (line.size() > 34) {
            // Never half an emoji: a pair cut at the limit goes whole.
            const int keep = line.at(33).isHighSurrogate() ? 33 : 34;
            return line.left(keep) + u"…"_s;
        }
        return line;
    }
    return {};
}

QString checkinPosterDateLine(const CheckinDayEntry& e) {
    const std::optional<QDate> d = checkinParseDate(e.date);
    const QString date = d ? QStringLiteral("%1.%2").arg(d->month(), 2, 10, QLatin1Char('0')).arg(d->day(), 2, 10, QLatin1Char('0'))
                           : e.date;
    return date + u" · "_s + e.kindLabel();
}

QString checkinPosterState(const CheckinDayEntry& e) {
    if (e.reflected()) return u"已回签"_s;
    if (e.done()) return u"已做到"_s;
    return u"来过了"_s;
}

QString checkinPosterSaveName(const CheckinVolume& v) {
    return u"Tovra-"_s + v.title() + u"-"_s + v.startDate().value_or(QString()) + u".png"_s;
}

QString checkinPosterShareName(const CheckinVolume& v) { return u"Tovra-"_s + v.title() + u".png"_s; }

QString checkinPosterShareText(const CheckinVolume& v) {
    return v.title() + u" · 七天里收进的 "_s + QString::number(v.entries.size()) + u" 天"_s;
}
