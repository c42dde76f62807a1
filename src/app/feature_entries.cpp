#include "app/feature_entries.h"

#include <QHash>

#include "app/routes.h"
#include "toolkit/navigator.h"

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
