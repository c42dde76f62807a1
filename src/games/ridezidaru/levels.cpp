/*
 * Serves the level rows, and their grouping by chapter, from tables built on first use and then
 * shared by reference.
 */
#include "games/ridezidaru/levels.h"

#include <algorithm>

namespace ridezidaru {

namespace detail {
QList<LevelSpec> buildLevelTable();  // levels_data.cpp
}

const QList<LevelSpec>& levelTable() {
    static const QList<LevelSpec> table = detail::buildLevelTable();
    return table;
}

const LevelSpec& levelAt(qint64 index) {
    const auto& table = levelTable();
    // An index of -5 gives the first row; the table must hold at least one row for the bounds to
    // be valid.
    return table[qsizetype(std::clamp<qint64>(index, 0, table.size() - 1))];
}

const QList<LevelChapter>& levelChapters() {
    static const QList<LevelChapter> chapters = [] {
        QList<LevelChapter> out;
        const auto& table = levelTable();
        for (int i = 0; i < table.size(); ++i) {
            auto it = std::find_if(out.begin(), out.end(),
                                   [&](const LevelChapter& c) { return c.title == table[i].chapter; });
            // A title that returns later in the table joins its first group.
            if (it == out.end()) {
                out.append({table[i].chapter, {}});
                it = out.end() - 1;
            }
            it->indexes.append(i);
        }
        return out;
    }();
    return chapters;
}

}  // namespace ridezidaru
