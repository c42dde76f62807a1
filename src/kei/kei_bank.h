#pragma once
// The relationship test's content: five dimensions, the questions in quiz
// order and the archetype prototypes, parsed from "assets/kei/kei.json".
// Read-only once parsed; nothing validates the content here, scoring does.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

struct KeiDimensionMeta {
    QString id;
    QString code;
    QString name;
    QString low;   // label of the −1 pole
    QString high;  // label of the +1 pole

    static KeiDimensionMeta fromJson(const QJsonObject& map);
    bool operator==(const KeiDimensionMeta&) const = default;
};

struct KeiQuestion {
    QString dim;                    // id of the dimension it measures
    int dir = 1;                    // keying: +1 or −1
    std::optional<QString> mirror;  // items sharing this key form a mirrored pair
    QString text;

    static KeiQuestion fromJson(const QJsonObject& map);
    bool operator==(const KeiQuestion&) const = default;
};

struct KeiPrototype {
    QString id;
    QString name;
    QString en;
    QString accent;     // "#RRGGBB"
    QList<double> dir;  // one entry per dimension; any length, rescaled by scoring
    QString tagline;
    QString mechanism;
    QString behavior;
    QString blindspot;

    static KeiPrototype fromJson(const QJsonObject& map);
    bool operator==(const KeiPrototype&) const = default;
};

class KeiBank {
public:
    QList<KeiDimensionMeta> dimensions;  // the order of every per-dimension vector
    QList<KeiQuestion> questions;        // quiz order; answer i belongs to question i
    QList<KeiPrototype> prototypes;      // tie-break order of every ranking

    static constexpr const char* kAssetPath = ":/assets/kei/kei.json";

    // Reads and parses the shipped asset; a missing asset or a parse failure
    // fails the task. Parses anew on every call.
    static QCoro::Task<KeiBank> load();
    // Throws KeiFormatError on text that is not the bank's shape.
    static KeiBank parse(const QString& text);

    // The first prototype with that id; none for none or an unknown id.
    const KeiPrototype* byId(const std::optional<QString>& id) const;
};
