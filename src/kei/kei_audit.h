#pragma once
// Response-validity audit of one relationship-test attempt: runs, agreement
// bias, extreme answers, mirror-pair agreement, reading speed, warnings and
// a verdict ("高可靠", "可靠", "需留意", "建议重测").

#include <QJsonObject>
#include <QStringList>

#include "toolkit/ordered_json.h"

struct KeiAudit {
    int longstring = 1;       // longest run of identical consecutive answers
    double ars = 0;           // mean raw answer ÷ 3, two decimals
    int ersPct = 0;           // share of −3 and +3 answers, percent
    int antonymScore = 0;     // mirror-pair agreement 0..100
    double medianSec = 0;     // median item time, one decimal
    QString validityStatus = QStringLiteral("可靠");
    bool validityWarn = false;
    QStringList warnings;

    OrderedJson toJson() const;
    // Missing fields take their defaults ("antonymScore" reads as 0); a
    // value of the wrong kind throws KeiFormatError.
    static KeiAudit fromJson(const QJsonObject& map);
    bool operator==(const KeiAudit&) const = default;
};
