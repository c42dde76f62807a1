/*
 * Scores one finished test. analyze checks the input, averages the answers into five dimension
 * means with standard errors, and ranks the archetypes by closeness to that vector. A simulation
 * then redraws the vector within its errors, and the share of draws won by the top archetype
 * becomes the stability. Labels, summary text, compatibility lists and the answer audit follow
 * from there. The order matters: _rank fixes the archetype that _stability counts for, and the
 * stability feeds _profileMode and _buildSynthesis. The steps share no state; only _monteCarlo
 * uses the random source.
 */
#include "kei/kei_scoring.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "utils/number_format.h"

namespace {

// _rank, _attachment and _dynamics read the vector by position, so neither this number nor the
// order of the bank's dimensions can change alone.
constexpr int kDimensions = 5;
// The length archetype vectors are scaled to, so that they differ in direction only.
constexpr double kRadius = 1.25;
// Equal scores throughout a dimension have no spread; the floor still leaves the interval and the
// simulation some width.
constexpr double kSeFloor = 0.04;
// 2 × 0.68²: the kernel width of the match weights.
constexpr double kKernelDivisor = 2 * 0.68 * 0.68;

[[noreturn]] void _fail(const QString& message) { throw std::invalid_argument(message.toStdString()); }

// Keeps one side of an axis: _pos(x) measures the high side, _pos(-x) the low one. A product of
// two such values is 0 unless both people are on the sides asked for.
double _pos(double x) { return x > 0 ? x : 0; }

int _round(double x) { return int(NumberFormat::roundHalfAway(x)); }

// The first match wins; −1 means the id is unknown.
int _dimIndex(const KeiBank& bank, const QString& id) {
    for (qsizetype j = 0; j < bank.dimensions.size(); ++j)
        if (bank.dimensions[j].id == id) return int(j);
    return -1;
}

// The content rules the scoring relies on, checked up front so a broken
// bank or a short answer list fails before any result exists.
void _checkInput(const QList<int>& answers, const KeiBank& bank) {
    if (bank.dimensions.size() != kDimensions) _fail(QStringLiteral("题库需要恰好五个维度"));
    // analyze reads ranked[0] and ranked[1] without another check and relies on this one.
    if (bank.prototypes.size() < 2) _fail(QStringLiteral("题库至少需要两个原型"));
    for (const KeiPrototype& p : bank.prototypes)
        if (p.dir.size() != kDimensions) _fail(QStringLiteral("原型 %1 的向量不是五维").arg(p.id));
    if (answers.size() != bank.questions.size())
        _fail(QStringLiteral("作答数 %1 与题目数 %2 不一致").arg(answers.size()).arg(bank.questions.size()));
    for (qsizetype i = 0; i < answers.size(); ++i)
        if (answers[i] < -3 || answers[i] > 3)
            _fail(QStringLiteral("第 %1 题作答值越界: %2").arg(i + 1).arg(answers[i]));
}

// Joins a 26-bit and a 27-bit draw into a 53-bit fraction, the precision of a double. Zero is
// drawn again because _randn takes the logarithm, so the result lies strictly between 0 and 1.
double _uniform53(KeiRandom& random) {
    double u = 0;
    do {
        // The high part is drawn first; another order would change the results of a fixed seed or
        // of scripted draws.
        const quint32 hi = random.nextBelow(1u << 26);
        const quint32 lo = random.nextBelow(1u << 27);
        u = (double(hi) * 134217728.0 + double(lo)) / 9007199254740992.0;  // (hi·2²⁷ + lo) / 2⁵³
    } while (u == 0);
    return u;
}

QList<QList<double>> _prototypeVecs(const KeiBank& bank) {
    QList<QList<double>> out;
    out.reserve(bank.prototypes.size());
    for (const KeiPrototype& p : bank.prototypes) {
        QList<double> v = KeiScoring::normalizedVec(p);
        if (v.size() < kDimensions) throw std::out_of_range("prototype vector shorter than the dimensions");
        out.append(std::move(v));
    }
    return out;
}

}  // namespace

// Scales `dir` to length 1.25: (3, 4, 0, 0, 0) has length 5 and becomes (0.75, 1, 0, 0, 0). A zero
// direction stays at the origin, which avoids dividing by 0.
QList<double> KeiScoring::normalizedVec(const KeiPrototype& prototype) {
    double sq = 0;
    for (double d : prototype.dir) sq += d * d;
    const double len = std::sqrt(sq);
    QList<double> out;
    out.reserve(prototype.dir.size());
    for (double d : prototype.dir) out.append(len == 0 ? 0.0 : (d / len) * kRadius);
    return out;
}

// Euclidean distance over the length of the first vector; further entries of the second are
// ignored.
double KeiScoring::_dist(const QList<double>& a, const QList<double>& b) {
    if (b.size() < a.size()) throw std::out_of_range("second vector shorter than the first");
    double s = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const double d = a[i] - b[i];
        s += d * d;
    }
    return std::sqrt(s);
}

// Box–Muller transform: two uniform draws give one standard normal value. The sine partner is not
// kept, so each call takes at least four draws from the source.
double KeiScoring::_randn(KeiRandom& random) {
    const double u = _uniform53(random);
    const double v = _uniform53(random);
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * v);
}

QList<KeiDimensionScore> KeiScoring::_estimates(const QList<int>& answers, const KeiBank& bank) {
    if (answers.size() < bank.questions.size()) _fail(QStringLiteral("作答数少于题目数"));
    QList<QList<double>> values(bank.dimensions.size());
    for (qsizetype i = 0; i < bank.questions.size(); ++i) {
        const KeiQuestion& q = bank.questions[i];
        const int j = _dimIndex(bank, q.dim);
        if (j < 0) _fail(QStringLiteral("第 %1 题的维度 %2 不在题库中").arg(i + 1).arg(q.dim));
        // `dir` sets the sign of the answer on its axis, and the division brings −3..3 down to
        // −1..1: answer 2 with dir −1 counts as −0.667.
        values[j].append(double(q.dir * answers[i]) / 3.0);
    }
    QList<KeiDimensionScore> dims;
    for (qsizetype j = 0; j < bank.dimensions.size(); ++j) {
        const KeiDimensionMeta& meta = bank.dimensions[j];
        const QList<double>& xs = values[j];
        if (xs.isEmpty()) _fail(QStringLiteral("维度 %1 没有题目").arg(meta.id));
        const qsizetype n = xs.size();
        double sum = 0;
        for (double x : xs) sum += x;
        const double mean = sum / double(n);
        double ss = 0;
        for (double x : xs) ss += (x - mean) * (x - mean);
        // Sample deviation divided by √n. Scores 1, 1/3, 1/3, 1/3 have mean 0.5, ss 0.333,
        // deviation 0.333 and se 0.167. The divisor is at least 1, so a single question gives 0
        // and not 0 / 0.
        double se = std::sqrt(ss / double(std::max<qsizetype>(n - 1, 1))) / std::sqrt(double(n));
        se = std::max(se, kSeFloor);
        KeiDimensionScore d;
        d.id = meta.id;
        d.code = meta.code;
        d.name = meta.name;
        d.low = meta.low;
        d.high = meta.high;
        d.mean = mean;
        d.se = se;
        // The scale ends at ±1, so the interval is cut there and may be lopsided: mean 0.9 with se
        // 0.1 gives 0.704 to 1.
        d.ciLow = std::clamp(mean - 1.96 * se, -1.0, 1.0);
        d.ciHigh = std::clamp(mean + 1.96 * se, -1.0, 1.0);
        dims.append(d);
    }
    return dims;
}

// Gives each archetype a Gaussian weight by its distance and divides by the sum of weights, so the
// probabilities add up to 1.
QList<KeiTypeScore> KeiScoring::_rank(const QList<double>& vec, const KeiBank& bank) {
    if (vec.size() < kDimensions) throw std::out_of_range("result vector shorter than five");
    const QList<QList<double>> protos = _prototypeVecs(bank);
    QList<KeiTypeScore> ranked;
    QList<double> weights;
    double total = 0;
    for (qsizetype k = 0; k < protos.size(); ++k) {
        double s = 0;
        for (int j = 0; j < kDimensions; ++j) {
            const double d = vec[j] - protos[k][j];
            s += d * d;
        }
        KeiTypeScore t;
        t.id = bank.prototypes[k].id;
        t.name = bank.prototypes[k].name;
        t.dist = std::sqrt(s);
        // The weight is 1 at distance 0 and falls quickly: 0.763 at 0.5, 0.339 at 1.
        const double w = std::exp(-(t.dist * t.dist) / kKernelDivisor);
        weights.append(w);
        total += w;
        ranked.append(t);
    }
    for (qsizetype k = 0; k < ranked.size(); ++k) {
        // Needs the complete total, hence the second loop. The sort below uses the unrounded prob,
        // while _profileMode compares the rounded pct.
        ranked[k].prob = weights[k] / total;
        ranked[k].pct = NumberFormat::roundTo(ranked[k].prob * 100, 1);
    }
    // Being stable, the sort leaves ties in bank order, the same preference as the strict
    // comparison in _monteCarlo.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const KeiTypeScore& a, const KeiTypeScore& b) { return a.prob > b.prob; });
    return ranked;
}

// One minus the entropy of the probabilities relative to its maximum, ln n: an even spread gives
// 0, a single holder 100. Shares of 0.9 and 0.1 have entropy 0.325; over 0.693 that is 0.469, so
// the result is 53.
int KeiScoring::_sharpness(const QList<KeiTypeScore>& ranked) {
    const qsizetype n = ranked.size();
    if (n < 2) return 100;  // a single archetype holds all the weight
    double h = 0;
    // A share of 0 is skipped, since 0 × log 0 would make the sum NaN.
    for (const KeiTypeScore& t : ranked)
        if (t.prob > 0) h -= t.prob * std::log(t.prob);
    return std::clamp(_round((1 - h / std::log(double(n))) * 100), 0, 100);
}

// Shifts every mean by normal noise scaled with its own standard error, finds the nearest
// archetype and counts it, `draws` times over. The counts are in bank order, not rank order, and
// add up to `draws`.
QList<int> KeiScoring::_monteCarlo(const QList<KeiDimensionScore>& dims, const KeiBank& bank, KeiRandom& random,
                                   int draws) {
    const QList<QList<double>> protos = _prototypeVecs(bank);
    QList<int> counts(protos.size(), 0);
    QList<double> sample(dims.size(), 0.0);
    for (int n = 0; n < draws; ++n) {
        // Samples are held to −1..1, the range real means can take.
        for (qsizetype j = 0; j < dims.size(); ++j)
            sample[j] = std::clamp(dims[j].mean + _randn(random) * dims[j].se, -1.0, 1.0);
        qsizetype best = 0;
        double bestDist = std::numeric_limits<double>::infinity();
        for (qsizetype k = 0; k < protos.size(); ++k) {
            const double d = _dist(sample, protos[k]);
            if (d < bestDist) {
                bestDist = d;
                best = k;
            }
        }
        ++counts[best];
    }
    return counts;
}

// Turns the counts into percentages for the main archetype and its strongest rival. mainId comes
// from the ranking, so it need not have the highest count. With 600 draws, 450 wins give 75 %, and
// a rival's 90 give 15 %.
KeiScoring::Stability KeiScoring::_stability(const QList<int>& counts, const KeiBank& bank, const QString& mainId,
                                             int draws) {
    Stability out;
    int mainCount = 0;
    for (qsizetype k = 0; k < bank.prototypes.size() && k < counts.size(); ++k)
        if (bank.prototypes[k].id == mainId) {
            mainCount = counts[k];
            break;
        }
    out.stabilityPct = int(NumberFormat::roundRatio(qint64(mainCount) * 100, draws));
    // −1 stands for no rival. If all draws went to the main archetype, both drift fields stay
    // unset, which the summary text and KeiReport::driftLine take as no drift.
    qsizetype drift = -1;
    for (qsizetype k = 0; k < bank.prototypes.size() && k < counts.size(); ++k) {
        if (bank.prototypes[k].id == mainId || counts[k] == 0) continue;
        if (drift < 0 || counts[k] > counts[drift]) drift = k;
    }
    if (drift >= 0) {
        out.driftName = bank.byId(bank.prototypes[drift].id)->name;
        out.driftPct = int(NumberFormat::roundRatio(qint64(counts[drift]) * 100, draws));
    }
    return out;
}

// Takes the first two dimension means. The middle zone has to be tested first, as its values would
// otherwise fall into a quadrant: (0.1, −0.1) is balanced, (0.2, −0.1) is the anxious type. An
// exact 0 counts as the low side.
QString KeiScoring::_attachment(double a, double b) {
    if (std::abs(a) < 0.18 && std::abs(b) < 0.18) return QStringLiteral("弹性均衡态");
    if (a <= 0 && b <= 0) return QStringLiteral("安全型依恋");
    if (a > 0 && b <= 0) return QStringLiteral("焦虑痴迷型");
    if (a <= 0 && b > 0) return QStringLiteral("疏离回避型");
    return QStringLiteral("恐惧回避型");
}

// A short vector is settled first, whatever the stability. p1 and p2 are percentages, so the lead
// needed is 2.2 points. With a lead of 5, stability 54 gives the dual core, 55 to 81 the single
// core and 82 the polarised form.
QString KeiScoring::_profileMode(double norm, int stabilityPct, double p1, double p2) {
    if (norm < 0.45) return QStringLiteral("高弹性均衡构型");
    const bool clear = stabilityPct > 54 && p1 - p2 >= 2.2;
    if (clear && stabilityPct < 82) return QStringLiteral("清晰单核构型");
    if (clear) return QStringLiteral("高稳态极化构型");
    return QStringLiteral("双主核过渡构型");
}

// Joins two independent parts: how far apart the top two archetypes lie, and how firmly the
// simulation settled on the first. A norm under 0.45, the limit _profileMode also uses, returns
// one separate text. Note that the runner-up comes before the winner in the parameters; swapping
// them would still compile.
QString KeiScoring::_buildSynthesis(const KeiTypeScore& second, const QList<double>& secondVec,
                                    const std::optional<QString>& driftName, std::optional<int> driftPct,
                                    const KeiTypeScore& first, const QList<double>& firstVec, double norm,
                                    int stabilityPct) {
    const QString a = first.name;
    const QString b = second.name;
    const QString stab = QString::number(stabilityPct);
    if (norm < 0.45) {
        return QStringLiteral("你的五维向量模长仅为 ") + NumberFormat::fixed(norm, 2) +
               QStringLiteral("，说明你在依恋模式、情绪外显与主导权上高度均衡，并未固化于单一关系脚本。当前坐标轻微偏向「") +
               a + QStringLiteral("」与「") + b + QStringLiteral("」（稳定率 ") + stab +
               QStringLiteral("%），代表较高的情境弹性，能随伴侣状态自然调节相处姿态。");
    }
    // Both vectors normally have length 1.25, so delta runs from 0 to 2.5 and passes 1.5 at an
    // angle of about 74°.
    const double delta = _dist(firstVec, secondVec);
    const QString deltaText = NumberFormat::fixed(delta, 2);
    QString text;
    if (delta > 1.5) {
        text = QStringLiteral("「") + a + QStringLiteral("」与「") + b + QStringLiteral("」在五维空间中的几何间距较大（Δ=") +
               deltaText + QStringLiteral("），构成一组自带反差张力的双核结构：外部互动常以") + a +
               QStringLiteral("为主轴，而当核心脆弱点被触发时，") + b + QStringLiteral("的潜流会迅速浮现。");
    } else {
        text = QStringLiteral("「") + a + QStringLiteral("」与「") + b + QStringLiteral("」在底层坐标上彼此邻近（Δ=") +
               deltaText + QStringLiteral("），两者相互强化，使你在亲密关系中呈现出高度一致且辨识度鲜明的行为轮廓。");
    }
    // The test for a missing name also protects the dereference in the other branch. The 600 in
    // the text is fixed and has to agree with kDraws.
    if (!driftName || stabilityPct > 74) {
        text += QStringLiteral("在 600 次测量误差蒙特卡洛模拟中，你的主原型以 ") + stab +
                QStringLiteral("% 的高概率稳定收敛于") + a + QStringLiteral("，分类边界清晰。");
    } else {
        text += QStringLiteral("统计误差模拟显示，你约有 ") + stab + QStringLiteral("% 概率落于") + a +
                QStringLiteral("，另有 ") + QString::number(driftPct.value_or(0)) + QStringLiteral("% 概率向") +
                *driftName + QStringLiteral("偏移，建议将两者合并阅读。");
    }
    return text;
}

// Compares the user's means u with the archetype's scaled vector v. One-sided products form the
// interaction terms, these move four base scores, and each score is clamped, rounded and weighted
// into the total. The notes are then chosen from the same numbers.
KeiCompat KeiScoring::_dynamics(const QList<double>& vec, const KeiPrototype& prototype) {
    const QList<double> v = normalizedVec(prototype);
    if (vec.size() < kDimensions || v.size() < kDimensions) throw std::out_of_range("vector shorter than five");
    const double u1 = vec[0], u2 = vec[1], u3 = vec[2], u4 = vec[3], u5 = vec[4];
    const double v1 = v[0], v2 = v[1], v3 = v[2], v4 = v[3], v5 = v[4];

    const double chaseUser = _pos(u1) * _pos(v2);  // the user anxious, the partner avoidant
    const double chasePartner = _pos(v1) * _pos(u2);
    const double c = chaseUser + chasePartner;
    const double a = _pos(u1) * _pos(v1);
    // One person on the high side of the first axis, the other on the low side: a steadying pair
    // that raises security. It counts half when the steady one's fourth value is 0 or less, and
    // fully at 1.
    const double j = _pos(u1) * _pos(-v1) * (0.5 * _pos(v4) + 0.5);
    const double r = _pos(v1) * _pos(-u1) * (0.5 * _pos(u4) + 0.5);
    const double s = 0.6 * _pos(-u1) * _pos(-v1);
    const double p = _pos(-u4) * _pos(-v4);
    // Two high fourth values cost more the higher both first values are: the factor is 0.5 when
    // those are 0, and it does not drop below 0.15.
    const double q = _pos(u4) * _pos(v4) * std::max((u1 + v1 + 1) / 2, 0.15);
    // Counts only when the fourth values have opposite signs: 0.5 against −0.5 gives 0.55.
    const double k = u4 * v4 >= 0 ? 0.0 : std::min(0.55 * std::abs(u4 - v4), 0.9);

    // Starts from 72: with u1 = 0.5, v2 = 1 and the other values 0, c is 0.5 and the score 72 − 28
    // = 44.
    const int security = _round(std::clamp(72 - 56 * c - 24 * a + 32 * (j + r + s), 15.0, 98.0));
    const int boundary = _round(std::clamp(96 - 44 * std::abs(u2 - v2), 18.0, 98.0));
    const int lead = _round(std::clamp(76 + 22 * k - 42 * p - 26 * q, 20.0, 98.0));
    const int channel = _round(std::clamp(94 - 22 * std::abs(u3 - v3) - 24 * std::abs(u5 - v5), 20.0, 98.0));

    // Each of the three blocks below adds at most one note, and only the first two notes are kept,
    // so the order of the blocks is their priority.
    QStringList notes;
    if (c > 0.36) {
        notes.append(chaseUser >= chasePartner
                         ? QStringLiteral("你的求证焦虑易撞上对方的边界防御，存在显著的“追—逃”负反馈风险。")
                         : QStringLiteral("对方的焦虑试探容易触发你的抽离防御，相处中易产生压迫与内耗。"));
    } else if (security > 83) {
        notes.append(QStringLiteral("依恋安全缓冲极强，能有效消解猜忌并稳住关系底盘。"));
    }
    if (boundary > 79)
        notes.append(QStringLiteral("双方对亲密密度与独处留白的预期高度同频。"));
    else if (boundary <= 46)
        notes.append(QStringLiteral("一方偏好深度绑定，另一方坚持独立空间，陪伴频率需要明确协商。"));
    if (p > 0.32) {
        notes.append(QStringLiteral("双方主导承接力均偏低，遇到僵局容易互相等待安抚而停摆。"));
    } else if (channel > 52) {
        if (notes.size() < 2 && lead > 83) notes.append(QStringLiteral("关系节奏与主导权形成良性互补，日常协作阻力较低。"));
    } else {
        notes.append(QStringLiteral("情绪表达外显度或务实/意象频道存在温差，沟通需减少隐晦猜测。"));
    }
    if (notes.isEmpty()) notes.append(QStringLiteral("四项互动因子整体平稳，无结构性冲突，相处质量取决于日常沟通意愿。"));

    KeiCompat out;
    out.id = prototype.id;
    out.name = prototype.name;
    out.sub = {{QStringLiteral("依恋安全"), security},
               {QStringLiteral("边界契合"), boundary},
               {QStringLiteral("主导协同"), lead},
               {QStringLiteral("表达频道"), channel}};
    // The weights add up to 1, so the total stays within the range of the factors: 80, 70, 60, 50
    // give 68.6, rounded to 69.
    out.total = _round(0.4 * security + 0.24 * boundary + 0.18 * lead + 0.18 * channel);
    out.note = notes.mid(0, 2).join(QString());
    return out;
}

// Measures how the test was answered, not what it says. Runs, agreement and extremes use the raw
// answers; only the mirrored pairs apply `dir`. The limits then turn the measures into warnings
// and one status.
KeiAudit KeiScoring::_audit(const QList<int>& answers, const KeiBank& bank, const QList<int>& itemTimes) {
    KeiAudit audit;
    const qsizetype n = answers.size();

    int run = 0, longest = 0;
    for (qsizetype i = 0; i < n; ++i) {
        run = (i > 0 && answers[i] == answers[i - 1]) ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    audit.longstring = std::max(longest, 1);

    qint64 sum = 0;
    int extremes = 0;
    for (int a : answers) {
        sum += a;
        if (std::abs(a) == 3) ++extremes;
    }
    // The mean raw answer brought to −1..1: an average of 1.2 gives 0.4, enough for the style
    // warning below.
    audit.ars = n > 0 ? NumberFormat::roundTo(double(sum) / double(n) / 3.0, 2) : 0.0;
    audit.ersPct = n > 0 ? int(NumberFormat::roundRatio(qint64(extremes) * 100, n)) : 0;

    // Groups in order of first appearance, so the total sums the same way every time.
    QList<QString> groupKeys;
    QHash<QString, QList<double>> groups;
    for (qsizetype i = 0; i < bank.questions.size() && i < n; ++i) {
        const KeiQuestion& q = bank.questions[i];
        if (!q.mirror) continue;
        if (!groups.contains(*q.mirror)) groupKeys.append(*q.mirror);
        groups[*q.mirror].append(double(q.dir * answers[i]) / 3.0);
    }
    double gapTotal = 0;
    int pairs = 0;
    for (const QString& key : groupKeys) {
        const QList<double>& g = groups[key];
        // Only groups of exactly two are compared; others add neither a gap nor a pair.
        if (g.size() != 2) continue;
        gapTotal += std::abs(g[0] - g[1]);
        ++pairs;
    }
    // With the sign applied, consistent answers match and have gap 0, while the widest gap is 2,
    // hence 2 × pairs. Gaps of 1/3 and 1 give 1 − 1.333 / 4, so 67. Without pairs the score is
    // 100.
    audit.antonymScore = pairs == 0 ? 100 : std::max(0, _round((1 - gapTotal / (2.0 * pairs)) * 100));

    QList<int> times;
    for (int t : itemTimes)
        if (t > 0) times.append(t);
    std::sort(times.begin(), times.end());
    // Times are in milliseconds, and an even count takes the upper middle one: 900, 1400, 2000,
    // 2600 give 2.0. The 3.2 used without times lies above both speed limits, so missing times
    // raise no warning.
    audit.medianSec = times.isEmpty() ? 3.2 : NumberFormat::roundTo(times[times.size() / 2] / 1000.0, 1);

    if (audit.longstring > 7)
        audit.warnings.append(QStringLiteral("最大连续同选达到 %1 题（疑似机械作答）").arg(audit.longstring));
    if (audit.medianSec < 1.2)
        audit.warnings.append(QStringLiteral("单题中位耗时仅 %1s（疑似阅读过快）").arg(NumberFormat::shortest(audit.medianSec)));
    if (audit.antonymScore < 62)
        audit.warnings.append(QStringLiteral("跨距反义题一致性偏低（%1/100）").arg(audit.antonymScore));
    if (std::abs(audit.ars) >= 0.35) {
        const bool agree = audit.ars > 0;
        audit.warnings.append(QStringLiteral("存在") + (agree ? QStringLiteral("赞同") : QStringLiteral("否定")) +
                              QStringLiteral("作答风格（ARS=") + (agree ? QStringLiteral("+") : QString()) +
                              NumberFormat::shortest(audit.ars) + QStringLiteral("，已由对称计分自动抵消）"));
    }

    // Runs from the strictest status to the mildest and the first match wins, so a run of 10 asks
    // for a retest although it also added a warning. Without warnings, a score of 75 is still only
    // 可靠.
    if (audit.longstring >= 10 || (audit.medianSec < 1.0 && audit.antonymScore <= 64)) {
        audit.validityStatus = QStringLiteral("建议重测");
        audit.validityWarn = true;
    } else if (!audit.warnings.isEmpty()) {
        audit.validityStatus = QStringLiteral("需留意");
        audit.validityWarn = true;
    } else if (audit.antonymScore >= 80 && audit.longstring <= 5) {
        audit.validityStatus = QStringLiteral("高可靠");
        audit.validityWarn = false;
    } else {
        audit.validityStatus = QStringLiteral("可靠");
        audit.validityWarn = false;
    }
    return audit;
}

// Seeds a new generator per call, so the same answers can give slightly different stability, drift
// and summary text, while dimensions and ranking stay the same.
KeiResult KeiScoring::analyze(const QList<int>& answers, const KeiBank& bank, const QList<int>& times) {
    KeiRng random = KeiRng::fromSystem();
    return analyze(answers, bank, times, random);
}

KeiResult KeiScoring::analyze(const QList<int>& answers, const KeiBank& bank, const QList<int>& times,
                              KeiRandom& random) {
    _checkInput(answers, bank);
    KeiResult r;

    r.dims = _estimates(answers, bank);
    double sq = 0;
    for (const KeiDimensionScore& d : r.dims) {
        // Keeps the bank's dimension order, on which the positional reads later depend.
        r.vec.append(d.mean);
        sq += d.mean * d.mean;
    }
    r.norm = std::sqrt(sq);
    r.ranked = _rank(r.vec, bank);
    r.sharpness = _sharpness(r.ranked);

    // Both are references into r.ranked, so that list must not be sorted or changed from here on.
    const KeiTypeScore& first = r.ranked[0];
    const KeiTypeScore& second = r.ranked[1];
    // _stability takes percentages of the draw count, so both calls need the same number.
    const Stability stability = _stability(_monteCarlo(r.dims, bank, random, kDraws), bank, first.id, kDraws);
    r.stabilityPct = stability.stabilityPct;
    r.driftName = stability.driftName;
    r.driftPct = stability.driftPct;

    r.attachment = _attachment(r.vec[0], r.vec[1]);
    r.profileMode = _profileMode(r.norm, r.stabilityPct, first.pct, second.pct);
    r.synthesis = _buildSynthesis(second, normalizedVec(*bank.byId(second.id)), r.driftName, r.driftPct, first,
                                  normalizedVec(*bank.byId(first.id)), r.norm, r.stabilityPct);

    QList<KeiCompat> compat;
    // Covers all archetypes, the user's own included.
    for (const KeiPrototype& p : bank.prototypes) compat.append(_dynamics(r.vec, p));
    std::stable_sort(compat.begin(), compat.end(),
                     [](const KeiCompat& a, const KeiCompat& b) { return a.total > b.total; });
    r.compatBest = compat.mid(0, 3);
    // Walks back from the end, so the hardest match comes first. With fewer than five archetypes
    // the two lists overlap: of three, the last two appear in both.
    for (qsizetype i = compat.size() - 1; i >= 0 && r.compatHard.size() < 2; --i) r.compatHard.append(compat[i]);

    r.audit = _audit(answers, bank, times);

    r.typeId = first.id;
    r.typeName = bank.byId(first.id)->name;
    return r;
}
