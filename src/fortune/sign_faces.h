#pragma once
// What the daily-sign dialog's faces show, as plain functions of the day's
// sign, today's check-in entry, the flags and the clock: tags, header and
// footer texts, the cat sticker, the four blocks of the steps column, and the
// numbers of every effect (reveal windows, the turn, the shine, the beam,
// the sparkles and the aura). The views only paint what these answer.

#include <QDate>
#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

#include "checkin/checkin_models.h"
#include "checkin/daily_actions.h"
#include "fortune/fortune_tables.h"

// ---------------------------------------------------------------- layout

inline constexpr int kSignWideFrom = 760;    // narrower windows get the phone layout
inline constexpr int kSignCardMaxWide = 680;
inline constexpr int kSignCardMaxNarrow = 400;
inline constexpr int kSignStickerBigFrom = 380;  // window width for the 92-px sticker

// ---------------------------------------------------------------- texts

struct SignTag {
    QString text;
    QString look;  // "kind", "fest", "term", "lunar"
    bool operator==(const SignTag&) const = default;
};

// Kind, festival, solar term, lunar date, in that order.
QList<SignTag> signTags(const Fortune& fortune, const std::optional<QString>& festivalId, const QDate& today);
// "距 冬至 5 天", none past the term table.
std::optional<QString> signTermCountdown(const QDate& today);
// "今日一签" / "今日打卡", or the festival's "…特别签".
QString signHeaderTitle(const std::optional<QString>& festivalId, bool wide);
// "3月5日 · 周四"
QString signShortDate(const QDate& today);
QString signFooterText(const Fortune& fortune, int streak);
// "轻点翻看 · 名字", or "轻点翻看卡面" without a card.
QString signCardHint(const std::optional<QString>& cardName);
bool signIsBad(const Fortune& fortune);

// The sticker's number 0..8 for "2026-3-5" (32-bit FNV-1a over UTF-16, mod 9).
int signCatIndex(const QString& key);
QString signCatKey(const QDate& day);
// ":/assets/images/cats/23757.svg" … 23765.
QString signCatAsset(int index);
inline constexpr int kSignCatCount = 9;
// The stickers' drawn width; the start-up warm-up keeps them decoded at it
// in the image cache under signCatAsset(i) + "@288".
inline constexpr int kSignCatWidth = 288;

// ---------------------------------------------------------------- blocks

struct SignStepView {
    enum class State { solving, done, openAuto, openManual };
    State state = State::solving;
    QString pill;
    QString text;
    CheckinActionPlan plan;
};
// The small step from today's entry (may be none), the day's sign and the
// reading's step text.
SignStepView signStepView(const std::optional<CheckinDayEntry>& today, const Fortune& fortune,
                          const QString& readingStep, bool linkedActionEnabled, bool reflectionEnabled);

struct SignTransferView {
    enum class State { used, ready, offer };
    State state = State::offer;
    QString explanation;
    QString label;
};
SignTransferView signTransferView(bool used, bool ready);

struct SignReflectionView {
    bool visible = false;
    bool reflected = false;
    QString title;
    QString line;
};
SignReflectionView signReflectionView(const std::optional<CheckinDayEntry>& today, bool reflectionEnabled);
// "如签所说", "走了自己的路", "不想归类".
QString signMoodLabel(const std::optional<QString>& mood);
QString signScrollLine(const QList<CheckinVolume>& volumes);

// ---------------------------------------------------------------- effects

// The local progress 0..1 of an item that starts delayMs into a reveal of
// durationMs (420 ms per item); a reveal without a duration shows everything.
double signRevealLocal(double value, int durationMs, int delayMs);
inline constexpr int kSignRevealItemMs = 420;

// The card's look at entrance value u.
struct SignEntranceLook {
    double opacity = 1;
    double dy = 0;
    double rotation = 0;  // radians
    double scale = 1;
};
SignEntranceLook signEntranceLook(double u);

// The turn at flip value v: rotation about the vertical axis, the lift and
// the shrink; the front faces the viewer past half-way.
struct SignFlipLook {
    double angle = 0;  // radians
    double lift = 0;   // px up
    double scale = 1;
    bool frontFacing = false;
};
SignFlipLook signFlipLook(double v);
inline constexpr double kSignFlipPerspective = 0.0014;

// The two slanted light bands over a turning card (x in card widths).
struct SignShineBand {
    double left = 0;
    double width = 0;
    double peakAlpha = 0;  // scale of the surface colour's alpha
};
struct SignShine {
    double strength = 0;
    SignShineBand wide, narrow;
};
// None while the turn is at rest or too faint to see.
std::optional<SignShine> signShineAt(double t, bool running);

// The circling beam at reveal value v: none outside (0, 1).
struct SignEdgeLook {
    double rotation = 0;  // radians
    double opacity = 0;
};
std::optional<SignEdgeLook> signEdgeAt(double v);

struct SignSparkle {
    QPointF pos;
    double radius = 0;
    int alpha = 0;
    double cross = 0;  // half length of the cross arms, 0 for none
    int crossAlpha = 0;
};
struct SignSparkleFrame {
    QList<SignSparkle> particles;
    double glowRadius = 0;  // 0: no glow
    int glowAlpha = 0;
};
// The burst at reveal progress p over a box of w x h.
SignSparkleFrame signSparklesAt(double progress, double w, double h);

// The aura layer's opacity, turn (radians) and scale.
struct SignAuraLook {
    double opacity = 0;
    double rotation = 0;
    double scale = 1;
};
SignAuraLook signAuraLook(double aura, double reveal);
