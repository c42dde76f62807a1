#pragma once
// The 78 level rows of the ring-wave game, in play order (index 0..77, level
// number 1..78). Rows are immutable and shared; the lists are implicitly
// shared Qt containers, so copying a row is cheap.

#include <QList>
#include <QString>

namespace ridezidaru {

struct BaySpec {
    double x = 0;
    double y = 0;
    double radius = 0;
};

struct PetalSpec {
    double x = 0;
    double y = 0;
    double size = 1;
};

struct RockSpec {
    double x = 0;
    double y = 0;
    double radius = 0;
};

struct ReedSpec {
    double x = 0;
    double y = 0;
    double radius = 0;
};

struct EchoSpec {
    double x = 0;
    double y = 0;
    double radius = 0;
};

struct CurrentSpec {
    double x = 0;
    double y = 0;
    double radius = 0;
    double vx = 0;
    double vy = 0;
};

struct VortexSpec {
    double x = 0;
    double y = 0;
};

struct LevelSpec {
    QString name;
    QString chapter;
    qint64 shape = 0;
    QString intro;  // tag line, line break, one-line lesson
    QString hint;   // one sentence, or two separated by a line break
    qint64 charges = 0;
    bool heavy = false;
    qint64 startX = 0;
    qint64 startY = 0;
    BaySpec bay;
    QList<PetalSpec> petals;
    QList<RockSpec> rocks;
    QList<ReedSpec> reeds;
    QList<EchoSpec> echoes;
    QList<CurrentSpec> currents;
    QList<VortexSpec> vortices;
};

inline constexpr int kLevelCount = 78;

// The whole table, built once on first use.
const QList<LevelSpec>& levelTable();
// Row at index, clamped to 0..77.
const LevelSpec& levelAt(qint64 index);

// Rows grouped by chapter title, chapters in order of first appearance.
struct LevelChapter {
    QString title;
    QList<int> indexes;
};
const QList<LevelChapter>& levelChapters();

}  // namespace ridezidaru
