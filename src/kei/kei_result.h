#pragma once
// The complete outcome of one relationship test and its JSON form, as kept
// in the history and mirrored to the account.

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "kei/kei_audit.h"
#include "toolkit/ordered_json.h"

struct KeiDimensionScore {
    QString id;
    QString code;
    QString name;
    QString low;
    QString high;
    double mean = 0;
    double se = 0;
    double ciLow = 0;
    double ciHigh = 0;

    OrderedJson toJson() const;
    static KeiDimensionScore fromJson(const QJsonObject& map);
    bool operator==(const KeiDimensionScore&) const = default;
};

struct KeiTypeScore {
    QString id;
    QString name;
    double prob = 0;  // 0..1
    double pct = 0;   // prob × 100, one decimal
    double dist = 0;  // distance of the result vector from the archetype

    OrderedJson toJson() const;
    static KeiTypeScore fromJson(const QJsonObject& map);
    bool operator==(const KeiTypeScore&) const = default;
};

struct KeiCompat {
    QString id;
    QString name;
    int total = 0;
    // Factor label to score, "依恋安全", "边界契合", "主导协同", "表达频道" in that order.
    QList<QPair<QString, int>> sub;
    QString note;

    // The sub score under a label, or none.
    std::optional<int> subScore(const QString& label) const;

    OrderedJson toJson() const;
    static KeiCompat fromJson(const QJsonObject& map);
    bool operator==(const KeiCompat&) const = default;
};

struct KeiResult {
    QString typeId;
    QString typeName;
    QList<double> vec;
    QList<KeiDimensionScore> dims;
    QList<KeiTypeScore> ranked;
    int stabilityPct = 0;
    std::optional<QString> driftName;
    std::optional<int> driftPct;
    QString profileMode;
    QString attachment;
    int sharpness = 0;
    double norm = 0;
    QString synthesis;
    QList<KeiCompat> compatBest;
    QList<KeiCompat> compatHard;
    std::optional<KeiAudit> audit;

    OrderedJson toJson() const;
    // Throws KeiFormatError on a malformed object (see the reading rules in
    // the implementation); the history store decides what to do with it.
    static KeiResult fromJson(const QJsonObject& map);
    bool operator==(const KeiResult&) const = default;
};
