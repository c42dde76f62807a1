#include "app/feature_entries.h"

#include <QHash>

#include "app/routes.h"
#include "toolkit/ui/navigator.h"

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
    case FeatureEntry::appreciation: return u"赞赏码"_s;
    case FeatureEntry::moodSheet: return u"记录心情"_s;
    }
    return {};
}

}  // namespace

void setFeatureOpener(FeatureEntry entry, FeatureOpener opener) { openers()[int(entry)] = std::move(opener); }

void openFeature(FeatureEntry entry, QWidget* context) {
    if (const FeatureOpener& o = openers().value(int(entry)); o) {
        o(context);
        return;
    }
    Navigator* nav = Navigator::of(context);
    if (!nav) return;
    if (entry == FeatureEntry::meSidebar) {
        nav->pushNamed(u"/me"_s);
        return;
    }
    Route::Options o;
    o.name = standInTitle(entry);
    const QString title = o.name;
    nav->push(new Route(o, [title](Route&) { return makePlaceholderPage(title); }));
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
    Route::Options o;
    o.name = u"心情记录"_s;
    const QString day = time.date().toString(u"yyyy-MM-dd"_s);
    nav->push(new Route(o, [day](Route&) { return makePlaceholderPage(u"心情记录"_s, day); }));
}
