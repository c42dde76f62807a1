#pragma once
// The report's fixed texts of each dimension: its title, what each pole
// looks like in everyday life, and the note under the bars.

#include <QHash>
#include <QString>
#include <optional>

struct DimCopy {
    QString title;
    QHash<QString, QString> poles;  // pole letter -> description
    std::optional<QString> note;
    // The description of a pole letter; empty for AT and unknown letters.
    QString describe(const QString& letter) const { return poles.value(letter); }
};

// Dimension code -> its texts ("EI", "SN", "TF", "JP", "AT").
const QHash<QString, DimCopy>& dimCopy();
