#pragma once
// Scores one completed relationship quiz: dimension estimates with intervals,
// the Gaussian match over the archetypes, a Monte-Carlo stability check,
// the attachment quadrant, the profile mode, the synthesis, compatibility
// with every archetype and the answer audit.

#include <QList>
#include <QString>
#include <optional>

#include "kei/kei_audit.h"
#include "kei/kei_bank.h"
#include "kei/kei_random.h"
#include "kei/kei_result.h"

class KeiScoring {
public:
    static constexpr int kDraws = 600;

    // answers: −3..+3 per question in bank order; times: milliseconds per
    // question (audit only). Throws std::invalid_argument on an answer list
    // that does not fit the bank, or on a bank the scoring cannot use.
    // Seeds a fresh generator from the system.
    static KeiResult analyze(const QList<int>& answers, const KeiBank& bank, const QList<int>& times);
    // The same with an injected random source for the simulation.
    static KeiResult analyze(const QList<int>& answers, const KeiBank& bank, const QList<int>& times,
                             KeiRandom& random);

    // The prototype's direction rescaled to length 1.25 (zeros for a zero vector).
    static QList<double> normalizedVec(const KeiPrototype& prototype);
    // Euclidean distance over the length of a (b at least as long).
    static double _dist(const QList<double>& a, const QList<double>& b);

    // One standard normal draw (Box–Muller on two 53-bit uniforms).
    static double _randn(KeiRandom& random);

    // The single steps, in the order analyze runs them.
    static QList<KeiDimensionScore> _estimates(const QList<int>& answers, const KeiBank& bank);
    static QList<KeiTypeScore> _rank(const QList<double>& vec, const KeiBank& bank);
    static int _sharpness(const QList<KeiTypeScore>& ranked);
    // How often each prototype (bank order) is nearest to a vector drawn
    // from the dimension intervals.
    static QList<int> _monteCarlo(const QList<KeiDimensionScore>& dims, const KeiBank& bank, KeiRandom& random,
                                  int draws = kDraws);
    struct Stability {
        int stabilityPct = 0;
        std::optional<QString> driftName;
        std::optional<int> driftPct;
    };
    // The main type's share of the draws and the other archetype reached most.
    static Stability _stability(const QList<int>& counts, const KeiBank& bank, const QString& mainId,
                                int draws = kDraws);
    static QString _attachment(double anxiety, double avoidance);
    static QString _profileMode(double norm, int stabilityPct, double p1, double p2);
    static QString _buildSynthesis(const KeiTypeScore& second, const QList<double>& secondVec,
                                   const std::optional<QString>& driftName, std::optional<int> driftPct,
                                   const KeiTypeScore& first, const QList<double>& firstVec, double norm,
                                   int stabilityPct);
    static KeiCompat _dynamics(const QList<double>& vec, const KeiPrototype& prototype);
    static KeiAudit _audit(const QList<int>& answers, const KeiBank& bank, const QList<int>& itemTimes);
};
