#pragma once
// Hand-made banks and scripted random sources for the relationship-test tests.

#include <QFile>
#include <QList>
#include <QString>
#include <gtest/gtest.h>
#include <stdexcept>

#include "kei/kei_bank.h"
#include "kei/kei_random.h"

namespace keitest {

inline KeiPrototype proto(const QString& id, QList<double> dir, const QString& name = QString()) {
    KeiPrototype p;
    p.id = id;
    p.name = name.isEmpty() ? id.toUpper() : name;
    p.en = id;
    p.accent = QStringLiteral("#123456");
    p.dir = std::move(dir);
    return p;
}

// Five dimensions d1..d5 (codes X1..X5) with `perDim` questions each,
// asked round-robin (d1, d2, …, d5, d1, …), all keyed +1.
inline KeiBank bank(int perDim, QList<KeiPrototype> prototypes) {
    KeiBank b;
    for (int j = 1; j <= 5; ++j)
        b.dimensions.append({QStringLiteral("d%1").arg(j), QStringLiteral("X%1").arg(j), QStringLiteral("维度%1").arg(j),
                             QStringLiteral("低%1").arg(j), QStringLiteral("高%1").arg(j)});
    for (int r = 0; r < perDim; ++r)
        for (int j = 1; j <= 5; ++j) b.questions.append({QStringLiteral("d%1").arg(j), 1, std::nullopt, QStringLiteral("q")});
    b.prototypes = std::move(prototypes);
    return b;
}

// The ten prototypes ±e1..±e5, in the order +e1, −e1, +e2, −e2, …
inline QList<KeiPrototype> axisPrototypes() {
    QList<KeiPrototype> out;
    for (int j = 0; j < 5; ++j)
        for (int s : {1, -1}) {
            QList<double> dir(5, 0.0);
            dir[j] = s;
            out.append(proto(QStringLiteral("%1e%2").arg(s > 0 ? "p" : "n").arg(j + 1), dir));
        }
    return out;
}

// Answers for a bank built by bank(): one value per dimension, repeated.
inline QList<int> perDimension(int perDim, QList<int> values) {
    QList<int> out;
    for (int r = 0; r < perDim; ++r) out += values;
    return out;
}

// Plays back fixed draws, in order; fails the test when a draw is out of
// range or the script runs out.
class ScriptedRandom final : public KeiRandom {
public:
    explicit ScriptedRandom(QList<quint32> script, bool cycle = false) : m_script(std::move(script)), m_cycle(cycle) {}
    quint32 nextBelow(quint32 bound) override {
        if (m_pos >= m_script.size()) {
            if (!m_cycle || m_script.isEmpty()) throw std::runtime_error("scripted random source ran out");
            m_pos = 0;
        }
        const quint32 v = m_script[m_pos++];
        ++m_used;
        if (v >= bound) throw std::runtime_error("scripted draw out of range");
        return v;
    }
    int used() const { return m_used; }

private:
    QList<quint32> m_script;
    bool m_cycle;
    qsizetype m_pos = 0;
    int m_used = 0;
};

// The draws (hi, lo) that make one uniform equal to hi·2⁻²⁶ exactly.
inline QList<quint32> uniformDraws(quint32 hi) { return {hi, 0}; }

inline KeiBank shippedBank() {
    QFile f(QString::fromLatin1(KeiBank::kAssetPath));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("shipped bank missing");
    return KeiBank::parse(QString::fromUtf8(f.readAll()));
}

}  // namespace keitest
