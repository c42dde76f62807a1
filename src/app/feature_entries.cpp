/*
 * Keeps one replaceable opener per feature entry, and a separate one for mood records, in
 * function-local statics that start out empty. Opening a feature runs the installed opener with
 * the caller's widget. Without an opener, the navigator found from that widget gets a fallback
 * page, and without a navigator nothing happens.
 */
#include "app/feature_entries.h"

#include <QHash>

#include "toolkit/ui/navigator.h"
#include "widgets/stand_in.h"

using namespace Qt::StringLiterals;

namespace {

QHash<int, FeatureOpener>& openers() {
    static QHash<int, FeatureOpener> o;
    return o;
}

QString standInTitle(FeatureEntry e) {
    switch (e) {
    case FeatureEntry::meSidebar: return u"我的"_s;
    case FeatureEntry::fortune: return u"每日打卡"_s;
    case FeatureEntry::weather: return u"天气详情"_s;
    case FeatureEntry::pomodoro: return u"番茄钟"_s;
    case FeatureEntry::lantern: return u"中秋灯谜"_s;
    case FeatureEntry::lanternWelcome: return {};
    case FeatureEntry::appreciation: return u"赞赏码"_s;
    case FeatureEntry::moodSheet: return u"记录心情"_s;
    }
    return {};
}

}  // namespace

void setFeatureOpener(FeatureEntry entry, FeatureOpener opener) { openers()[int(entry)] = std::move(opener); }

void openFeature(FeatureEntry entry, QWidget* context) {
    // value() returns a copy, kept alive by the reference, or an empty function for an entry never
    // set. An opener that replaces its own entry while running therefore goes on running from this
    // copy.
    if (const FeatureOpener& o = openers().value(int(entry)); o) {
        o(context);
        return;
    }
    Navigator* nav = Navigator::of(context);
    if (!nav) return;
    if (entry == FeatureEntry::lanternWelcome) return;
    if (entry == FeatureEntry::meSidebar) {
        nav->pushNamed(u"/me"_s);
        return;
    }
    const QString title = standInTitle(entry);
    pushStandInPage(*nav, title, title);
}

namespace {
MoodDetailOpener& moodDetailOpener() {
    static MoodDetailOpener o;
    return o;
}
}  // namespace

void setMoodDetailOpener(MoodDetailOpener opener) { moodDetailOpener() = std::move(opener); }

void openMoodDetail(QWidget* context, const QDateTime& time) {
    if (const MoodDetailOpener& o = moodDetailOpener(); o) {
        o(context, time);
        return;
    }
    Navigator* nav = Navigator::of(context);
    if (!nav) return;
    pushStandInPage(*nav, u"心情记录"_s, u"心情记录"_s, time.date().toString(u"yyyy-MM-dd"_s));
}
