/*
 * Answers what the sign dialog shows, working from its arguments, the calendar and fortune tables
 * and constant easing curves. The text part picks wording from the fortune, the date and the
 * streak; the block part reduces an entry and its flags to one state with matching labels. The
 * effect part turns a progress value into geometry and alphas for a single moment. No function
 * remembers an earlier call, so frames can be skipped or repeated freely.
 */
#include "fortune/sign_faces.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

#include "calendar/calendar_models.h"
#include "theme/motion.h"
#include "utils/lunar.h"

using namespace Qt::StringLiterals;

namespace {

double signFacesClamp01(double x) { return std::clamp(x, 0.0, 1.0); }

double signFacesEase(const QEasingCurve& curve, double t) { return curve.valueForProgress(signFacesClamp01(t)); }

int signFacesRound(double x) { return int(std::lround(x)); }

}  // namespace

// ---------------------------------------------------------------- texts

QList<SignTag> signTags(const Fortune& fortune, const std::optional<QString>& festivalId, const QDate& today) {
    QList<SignTag> out;
    if (fortune.kind) out.append({fortuneKindLabel(fortune.kind), u"kind"_s});
    if (festivalId) out.append({festivalName(*festivalId), u"fest"_s});
    // The starting day of a term is shown even beside a festival; the running day count gives way
    // to one.
    if (const auto term = termToday(today)) {
        out.append({*term + u" · 今日交节"_s, u"term"_s});
    } else if (const auto at = termAt(today); at && !festivalId) {
        if (const auto began = termDate(at->year, at->index)) {
            // The term's first day counts as day 1, so the day after it reads 第 2 天.
            const int n = CalendarDates::diffDays(*began, today) + 1;
            out.append({at->name + u" · 第 "_s + QString::number(n) + u" 天"_s, u"term"_s});
        }
    }
    if (const auto lunar = lunarOf(today)) out.append({lunar->label, u"lunar"_s});
    return out;
}

std::optional<QString> signTermCountdown(const QDate& today) {
    const auto next = nextTerm(today);
    if (!next) return std::nullopt;
    const auto at = termAt(*next);
    const QString name = at ? at->name : QString();
    return u"距 "_s + name + u" "_s + QString::number(CalendarDates::diffDays(today, *next)) + u" 天"_s;
}

QString signHeaderTitle(const std::optional<QString>& festivalId, bool wide) {
    if (festivalId) return festivalName(*festivalId) + u"特别签"_s;
    return wide ? u"今日打卡"_s : u"今日一签"_s;
}

QString signShortDate(const QDate& today) {
    return QString::number(today.month()) + u"月"_s + QString::number(today.day()) + u"日 · "_s +
           weekdayChinese(today);
}

QString signFooterText(const Fortune& fortune, int streak) {
    if (fortune.serial >= 1)
        return u"第 "_s + QString::number(fortune.serial) + u" / "_s + QString::number(kFortunePoolSize) +
               u" 签 · 连续 "_s + QString::number(streak) + u" 天"_s;
    if (streak < 1) return u"明天再来抽一签"_s;
    return u"连续打卡 "_s + QString::number(streak) + u" 天 · 明日再来"_s;
}

QString signCardHint(const std::optional<QString>& cardName) {
    return cardName ? u"轻点翻看 · "_s + *cardName : u"轻点翻看卡面"_s;
}

bool signIsBad(const Fortune& fortune) { return fortune.level == u"下签"_s || fortune.level == u"下下签"_s; }

int signCatIndex(const QString& key) {
    quint32 h = 0x811C9DC5u;
    // The xor comes before the multiplication, which wraps at 32 bits; another order or a wider
    // type would give days other stickers.
    for (const QChar c : key) h = (h ^ quint32(c.unicode())) * 16777619u;
    return int(h % 9u);
}

QString signCatKey(const QDate& day) {
    // Month and day stay unpadded: 2026-03-05 would hash differently from 2026-3-5 and could
    // change the day's sticker.
    return QString::number(day.year()) + u'-' + QString::number(day.month()) + u'-' + QString::number(day.day());
}

QString signCatAsset(int index) { return u":/assets/images/cats/"_s + QString::number(23757 + index) + u".svg"_s; }

// ---------------------------------------------------------------- blocks

SignStepView signStepView(const std::optional<CheckinDayEntry>& today, const Fortune& fortune,
                          const QString& readingStep, bool linkedActionEnabled, bool reflectionEnabled) {
    SignStepView v;
    const bool done = today && today->done();
    // Once there is an entry its kind decides the plan, even if the fortune carries another.
    const QString kind = today ? today->kind : fortune.kind.value_or(u"tiny"_s);
    QString text = readingStep.trimmed();
    // A stored action text outranks the reading, so the step does not change when a reading
    // arrives later.
    if (today && !today->actionText.isEmpty()) text = today->actionText;
    v.text = text.trimmed();
    v.plan = checkinPlanForKind(kind);
    // A plan that needs a note is automatic only while the reflection is enabled, even if it also
    // has a route; a plan with a route alone ignores that flag.
    const bool autoStep = linkedActionEnabled && (v.plan.route || v.plan.needsNote) &&
                          (!v.plan.needsNote || reflectionEnabled);
    // Missing text is tested before done, so a finished entry without any text still reads as
    // solving.
    if (v.text.isEmpty()) {
        v.state = SignStepView::State::solving;
        v.pill = u"解签中"_s;
    } else if (done) {
        v.state = SignStepView::State::done;
        v.pill = u"已完成"_s;
    } else if (autoStep) {
        v.state = SignStepView::State::openAuto;
        v.pill = u"自动盖章"_s;
    } else {
        v.state = SignStepView::State::openManual;
        v.pill = u"待完成"_s;
    }
    return v;
}

SignTransferView signTransferView(bool used, bool ready) {
    if (used)
        return {SignTransferView::State::used, u"今天的好运已经换过一次，剩下的交给明天。"_s,
                u"今日转运已用 · 明天再来"_s};
    if (ready)
        return {SignTransferView::State::ready, u"好事已经分享给 ZuZu，这一签可以重新抽。"_s, u"转运 · 再抽一签"_s};
    return {SignTransferView::State::offer, u"跟 ZuZu 说说今天做的一件好事，就能换一签。"_s,
            u"找 ZuZu 分享好事 · 换一签"_s};
}

QString signMoodLabel(const std::optional<QString>& mood) {
    // An empty optional equals neither string, so no mood and an unknown mood both end at the last
    // label.
    if (mood == u"same"_s) return u"如签所说"_s;
    if (mood == u"different"_s) return u"走了自己的路"_s;
    return u"不想归类"_s;
}

SignReflectionView signReflectionView(const std::optional<CheckinDayEntry>& today, bool reflectionEnabled) {
    SignReflectionView v;
    if (!reflectionEnabled || !today) return v;
    v.visible = true;
    v.reflected = today->reflected();
    if (!v.reflected) {
        v.title = u"给今天收个尾"_s;
        v.line = u"选一个落点，写一句可留可不留的话"_s;
        return v;
    }
    v.title = u"今天收好了 · 改一改"_s;
    const QString note = today->reflectionText.trimmed();
    v.line = signMoodLabel(today->reflectionMood) + u" · "_s + (note.isEmpty() ? u"只留了落点"_s : note);
    return v;
}

QString signScrollLine(const QList<CheckinVolume>& volumes) {
    int total = 0;
    for (const CheckinVolume& v : volumes) total += v.filled();
    if (total == 0) return u"七天一卷，把来过的日子收起来"_s;
    return u"七天一卷 · 已收 "_s + QString::number(total) + u" 天 · 共 "_s + QString::number(volumes.size()) +
           u" 卷"_s;
}

// ---------------------------------------------------------------- effects

double signRevealLocal(double value, int durationMs, int delayMs) {
    const double t = double(durationMs) * 1000.0;
    if (t < 1) return 1;
    // value * t is the elapsed time in microseconds. With 1080 ms, a delay of 240 ms and value 0.5
    // this is (540 - 240) / 420 = 0.71. An item completes only if its delay plus 420 ms fits in
    // the duration.
    return signFacesClamp01((value * t - double(delayMs) * 1000.0) / (kSignRevealItemMs * 1000.0));
}

SignEntranceLook signEntranceLook(double u) {
    static const QEasingCurve quint = TovraCurves::easeOutQuint();
    static const QEasingCurve out = TovraCurves::easeOut();
    const double e = signFacesEase(quint, u);
    const double o = signFacesEase(out, 1.8 * u);
    return {o, 56.0 * (1 - e), -0.035 * (1 - e), 0.88 + 0.12 * e};
}

SignFlipLook signFlipLook(double v) {
    SignFlipLook l;
    l.angle = M_PI * v;
    l.lift = std::sin(M_PI * signFacesClamp01(v));
    // scale needs lift while it is still 0..1, so the change to pixels comes after it. Half-way, v
    // = 0.5 gives scale 0.965 and lift 6.
    l.scale = 1 - 0.035 * l.lift;
    l.lift *= 6;
    l.frontFacing = l.angle > M_PI / 2;
    return l;
}

std::optional<SignShine> signShineAt(double t, bool running) {
    if (!running) return std::nullopt;
    t = signFacesClamp01(t);
    const double strength = 0.9 * std::sin(M_PI * t);
    if (strength <= 0.01) return std::nullopt;
    const double t1 = signFacesClamp01(0.94 * t);
    // Both bands start fully left of the card, the narrow one spanning -1.1 to -0.76, and move
    // right. The wide one trails: at t = 0.5 their left edges are at -0.166 and 0.
    return SignShine{strength, {2.2 * t1 - 1.2, 0.58, 58.0 / 255}, {2.2 * t - 1.1, 0.34, 150.0 / 255}};
}

std::optional<SignEdgeLook> signEdgeAt(double v) {
    v = signFacesClamp01(v);
    if (v <= 0 || v >= 1) return std::nullopt;
    static const QEasingCurve out = TovraCurves::easeOut();
    // The beam completes its circle at v = 0.62 and then stands still while the sine fades it out;
    // it is brightest, 0.55, half-way.
    return SignEdgeLook{2 * M_PI * signFacesEase(out, v / 0.62), 0.55 * std::sin(M_PI * v)};
}

SignSparkleFrame signSparklesAt(double progress, double w, double h) {
    SignSparkleFrame f;
    if (progress <= 0) return f;
    const double p = signFacesClamp01(progress / 0.75);
    if (p >= 1) return f;
    static const QEasingCurve cubic = TovraCurves::easeOutCubic();
    const QPointF c(w / 2, h / 2);
    const double r = 0.46 * std::min(w, h);
    const double e = signFacesEase(cubic, p);
    for (int i = 0; i < 18; ++i) {
        // Index arithmetic instead of random numbers keeps a particle's direction and reach the
        // same from frame to frame. For i = 1, d is 37 and the reach 0.559 of r.
        const double d = (37 * i) % 100;
        const double distance = (0.3 + 0.7 * d / 100) * r;
        const double angle = 2.39996 * i + 0.35;
        const QPointF pos = c + QPointF(std::cos(angle), std::sin(angle)) * distance * e;
        // Particles start in five groups 0.06 apart and live 0.62 each; the last group ends at
        // 0.24 + 0.62 = 0.86, before the burst does.
        const double life = signFacesClamp01((p - 0.06 * (i % 5)) / 0.62);
        const double s = std::sin(M_PI * life);
        if (s <= 0) continue;
        const double size = 1.1 + 2.4 * ((53 * i) % 100) / 100.0;
        SignSparkle k{pos, (0.6 + 0.4 * s) * size, signFacesRound(235 * s), 0, 0};
        if (i % 3 == 0) {
            k.cross = size * 3.1 * s;
            k.crossAlpha = signFacesRound(150 * s);
        }
        f.particles.append(k);
    }
    const double g = std::sin(M_PI * signFacesClamp01(p / 0.34));
    if (g > 0) {
        f.glowRadius = 0.34 * r * g;
        f.glowAlpha = signFacesRound(70 * g);
    }
    return f;
}

SignAuraLook signAuraLook(double aura, double reveal) {
    // One unit of aura turns the layer by 15 degrees while the scale makes one full wave between
    // 0.92 and 1. The reveal lifts the opacity from 0.34 to 0.5 at its middle.
    return {0.34 + 0.16 * std::sin(M_PI * signFacesClamp01(reveal)), 2 * M_PI * aura / 24,
            0.96 + 0.04 * std::sin(2 * M_PI * aura)};
}
