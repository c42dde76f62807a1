/*
 * Turns a full set of 1..7 answers into dimension scores, a type code, answer-pattern flags and a
 * validity audit. score() refuses missing or out-of-range answers and unknown dimensions by
 * throwing, then calls quality() and hands its flags to audit(). Both work from the same helpers
 * for runs and mirror pairs. Ratios are rounded or compared as integers and turned into doubles
 * for output, so the thresholds do not depend on floating-point error.
 */
#include "mbti/mbti_scoring.h"

#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "utils/number_format.h"

using NumberFormat::roundRatio;

namespace {

[[noreturn]] void argumentError(const QString& message) {
    throw std::invalid_argument(message.toStdString());
}

// A missing answer counts as the neutral 4. score() has already refused such input, so the default
// matters when quality() or audit() is called directly.
int answerOf(const QHash<QString, int>& answers, const MbtiQuestion& q) {
    return answers.value(q.id, 4);
}

// The mirror pairs of the item list as keyed-value pairs: an unpaired item
// with a `pair` is matched with the first item carrying that id; an item
// whose partner is not in the list stays unpaired.
QList<std::pair<int, int>> mirrorPairs(const QList<MbtiQuestion>& items, const QHash<QString, int>& answers) {
    QList<std::pair<int, int>> pairs;
    QSet<QString> paired;
    for (const MbtiQuestion& q : items) {
        if (!q.pair || paired.contains(q.id)) continue;
        const auto partner = std::find_if(items.begin(), items.end(),
                                          [&](const MbtiQuestion& o) { return o.id == *q.pair; });
        if (partner == items.end()) continue;
        // Both ids are marked, so a partner that points back at this item does not produce the
        // same pair again.
        paired.insert(q.id);
        paired.insert(partner->id);
        pairs.append({q.keyedValue(answerOf(answers, q)), partner->keyedValue(answerOf(answers, *partner))});
    }
    return pairs;
}

int longestRun(const QList<MbtiQuestion>& items, const QHash<QString, int>& answers) {
    int longest = 0;
    int run = 0;
    int previous = 0;
    for (const MbtiQuestion& q : items) {
        const int v = answerOf(answers, q);
        // The run > 0 test keeps the first item from being compared with the initial previous.
        // Answers 4 4 5 5 5 give runs 1 2 1 2 3, so the result is 3; an empty list gives 0.
        run = run > 0 && v == previous ? run + 1 : 1;
        previous = v;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace

MbtiResult MbtiScoring::score(const QHash<QString, int>& answers, const MbtiBank& bank, int seconds,
                              const QList<int>& itemTimes) {
    const QList<MbtiQuestion> items = bank.questionsFor(MbtiMode::full);

    // One running total per dimension, in the order the dimensions first appear among the items,
    // which is also the order of result.scores.
    struct Sum { QString dim; int sum = 0; int count = 0; };
    QList<Sum> sums;
    for (const MbtiQuestion& q : items) {
        const auto it = answers.constFind(q.id);
        if (it == answers.constEnd()) argumentError(QStringLiteral("题目 ") + q.id + QStringLiteral(" 未作答"));
        const int v = *it;
        if (v < 1 || v > 7)
            argumentError(QStringLiteral("题目 ") + q.id + QStringLiteral(" 作答值越界: ") + QString::number(v));
        auto s = std::find_if(sums.begin(), sums.end(), [&](const Sum& x) { return x.dim == q.dim; });
        if (s == sums.end()) {
            sums.append({q.dim});
            // The append may move the list's storage, so the iterator is taken again before it is
            // written through.
            s = sums.end() - 1;
        }
        s->sum += q.keyedValue(v);
        s->count += 1;
    }

    MbtiResult result;
    result.mode = MbtiMode::full;
    for (const Sum& s : sums) {
        const DimMeta* meta = bank.dimension(s.dim);
        if (!meta) argumentError(QStringLiteral("题库缺少维度 ") + s.dim);
        const int span = 3 * s.count;  // value = sum / span
        DimScore d;
        d.dim = s.dim;
        d.value = double(s.sum) / span;
        // A sum of exactly 0 goes to the right-hand letter. With 15 items span is 45, and a sum of
        // 7 gives 50 * 52 / 45 = 57.8, so pctRight is 58 and pctLeft 42.
        d.letter = s.sum >= 0 ? meta->right : meta->left;
        // (value + 1) / 2 * 100 taken exactly, so halves round away from zero
        const int p = int(std::clamp<qint64>(roundRatio(50LL * (s.sum + span), span), 0, 100));
        d.pctRight = p;
        d.pctLeft = 100 - p;
        // |value| < 0.15 and < 0.35, compared in integers
        const int mag = std::abs(s.sum);
        // With span 45 the limits are 675 and 1575: a sum of 6 is center, 7 to 15 is mild and 16
        // is clear.
        d.band = mag * 100 < 15 * span ? DimBand::center : mag * 100 < 35 * span ? DimBand::mild : DimBand::clear;
        result.scores.append(d);
    }

    // The letters are appended in this fixed order, whatever order the bank lists its items in. AT
    // stays out of the four-letter code and goes to the suffix.
    for (const char* code : {"EI", "SN", "TF", "JP"})
        if (const DimScore* d = result.score(QLatin1String(code))) result.typeRaw += d->letter;
    if (const DimScore* at = result.score(QStringLiteral("AT"))) result.atSuffix = QStringLiteral("-") + at->letter;

    result.quality = quality(items, answers, seconds);
    result.audit = audit(items, answers, seconds, itemTimes, result.quality);
    return result;
}

AnswerQuality MbtiScoring::quality(const QList<MbtiQuestion>& items, const QHash<QString, int>& answers, int seconds) {
    AnswerQuality out;
    const qsizetype n = items.size();
    // For 93 items the limit is 279 / 2 = 139, so 138 seconds is flagged and 139 is not.
    out.fastFinish = seconds < (3 * n) / 2;  // ⌊1.5 n⌋

    // Slot 0 stays empty so that an answer is its own index. The range test keeps unchecked
    // answers from writing outside the array.
    int counts[8] = {};
    for (const MbtiQuestion& q : items) {
        const int v = answerOf(answers, q);
        if (v >= 1 && v <= 7) ++counts[v];
    }
    const int most = *std::max_element(std::begin(counts), std::end(counts));
    // Flags a run of 12 or more, or one option taking more than 80% of the items: of 50 items, 41
    // equal answers are flagged and 40 are not.
    out.straightLine = n > 0 && (longestRun(items, answers) > 11 || qint64(most) * 5 > qint64(n) * 4);

    for (const auto& [k1, k2] : mirrorPairs(items, answers))
        if (std::abs(k1 - k2) > 3) ++out.inconsistentPairs;
    return out;
}

MbtiAudit MbtiScoring::audit(const QList<MbtiQuestion>& items, const QHash<QString, int>& answers, int seconds,
                             const QList<int>& itemTimes, const AnswerQuality& quality) {
    MbtiAudit a;
    const qint64 n = items.size();

    a.longstring = longestRun(items, answers);

    // Acquiescence and extremes over the raw answers, rounded exactly.
    qint64 agree = 0;
    qint64 extremes = 0;
    for (const MbtiQuestion& q : items) {
        const int v = answerOf(answers, q);
        agree += v - 4;
        if (v == 1 || v == 7) ++extremes;
    }
    // The mean distance from 4 as a share of its maximum 3, in hundredths: an agree total of 60
    // over 50 items gives 6000 / 150 = 40, so ars is 0.4.
    const qint64 arsHundredths = n > 0 ? roundRatio(100 * agree, 3 * n) : 0;
    a.ars = double(arsHundredths) / 100;
    a.ersPct = n > 0 ? int(roundRatio(100 * extremes, n)) : 0;

    const auto pairs = mirrorPairs(items, answers);
    if (!pairs.isEmpty()) {
        qint64 total = 0;
        for (const auto& [k1, k2] : pairs) total += std::abs(k1 - k2);
        // 6 is the widest gap one pair can have. Ten pairs whose gaps total 15 score 100 * 45 / 60
        // = 75.
        const qint64 span = 6 * qint64(pairs.size());
        a.antonymScore = int(std::max<qint64>(0, roundRatio(100 * (span - total), span)));
    }

    QList<int> times;
    for (int t : itemTimes)
        if (t > 0) times.append(t);
    std::sort(times.begin(), times.end());
    qint64 medianTenths = 0;
    // With an even count the upper of the two middle times is taken. Milliseconds over 100 are
    // tenths of a second, so 2340 ms becomes 23. Without recorded times the average over the whole
    // quiz stands in.
    if (!times.isEmpty()) medianTenths = roundRatio(times[times.size() / 2], 100);
    else if (n > 0) medianTenths = roundRatio(10LL * seconds, n);
    a.medianSec = double(medianTenths) / 10;

    if (a.longstring > 7)
        a.warnings << QStringLiteral("最大连续同选达到 ") + QString::number(a.longstring) + QStringLiteral(" 题（疑似机械作答）");
    else if (quality.straightLine)
        a.warnings << QStringLiteral("单一选项占比过高（疑似缺乏区分度）");
    if (medianTenths < 12 || quality.fastFinish)
        a.warnings << QStringLiteral("单题中位耗时仅 ") + NumberFormat::shortest(a.medianSec) + QStringLiteral("s（疑似阅读过快）");
    if (a.antonymScore < 62 || quality.inconsistentPairs > 1)
        a.warnings << QStringLiteral("跨距题对一致性偏低（") + QString::number(a.antonymScore) + QStringLiteral("/100）");
    if (std::abs(arsHundredths) >= 35)
        a.warnings << QStringLiteral("存在") + (a.ars > 0 ? QStringLiteral("赞同") : QStringLiteral("否定")) +
                          QStringLiteral("作答风格（ARS=") + (a.ars > 0 ? QStringLiteral("+") : QString()) +
                          NumberFormat::shortest(a.ars) + QStringLiteral("，已由正反题结构自动抵消）");

    // The strongest verdict is tested first. A median under 1.0 s leads to a retest only together
    // with a mirror score of 64 or less; alone it ends in the milder notice below.
    if (a.longstring >= 10 || (medianTenths < 10 && a.antonymScore <= 64)) {
        a.validityStatus = QStringLiteral("建议重测");
        a.validityWarn = true;
    } else if (!a.warnings.isEmpty() || quality.fastFinish || quality.straightLine || quality.inconsistentPairs >= 2) {
        a.validityStatus = QStringLiteral("需留意");
        a.validityWarn = true;
    } else if (a.antonymScore >= 80 && a.longstring <= 7) {
        a.validityStatus = QStringLiteral("高可靠");
        a.validityWarn = false;
    } else {
        // Reached without warnings when the mirror score lies between 62 and 79.
        a.validityStatus = QStringLiteral("可靠");
        a.validityWarn = false;
    }
    return a;
}
