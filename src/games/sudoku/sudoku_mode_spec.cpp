/*
 * Builds the fixed table of game modes and answers every question about it from that one copy.
 * sudokuModes creates the table on first use, and the lookups walk it in order, so the row order
 * written here is the order callers see. A row also turns itself into leaderboard text: rankKey
 * makes the key for one difficulty, and rankDifficulties pairs those keys with labels. Changing a
 * key or prefix cuts existing saves and rankings off from their mode.
 */
#include "games/sudoku/sudoku_mode_spec.h"

namespace {

using V = SudokuVariant;
using G = SudokuGroup;
using D = SudokuDifficulty;

std::vector<SudokuModeSpec> buildTable() {
    const std::vector<D> all{D::easy, D::medium, D::hard, D::expert};
    const std::vector<D> mhe{D::medium, D::hard, D::expert};
    const std::vector<D> he{D::hard, D::expert};
    const std::vector<D> h{D::hard};
    const std::vector<D> e{D::expert};
    // overlap is the number of grids and stays 0 outside the overlap variant. hidden is set for
    // snowflake alone, which sudokuModeByKey still finds.
    auto row = [](V v, G g, const char* key, const char* title, const char* subtitle, std::vector<D> ds,
                  int overlap = 0, bool hidden = false) {
        return SudokuModeSpec{v, g, QString::fromUtf8(key), QString::fromUtf8(title), QString::fromUtf8(subtitle),
                              std::move(ds), overlap, hidden};
    };
    // The classic row has to stay first, because sudokuModeByKey falls back to the front of the
    // table. Windmill and overlap-5 share both variant and grid count, so only the key tells them
    // apart.
    return {
        row(V::classic, G::classic, "classic", "经典九宫", "原本的四档难度，全部保留", all),
        row(V::jigsaw, G::jigsaw, "jigsaw", "九宫异形", "宫形自由生长，每局都不一样", mhe),
        row(V::overlap, G::jigsaw, "windmill", "风车数独", "五盘风车式错位，共享 3×6 同数", e, 5),
        row(V::snowflake, G::jigsaw, "snowflake", "雪花数独", "雪花形异形宫，难度高于九宫异形", he, 0, true),
        row(V::overlap, G::jigsaw, "overlap-2", "双重叠", "两个九宫格重叠，共用区同数", h, 2),
        row(V::overlap, G::jigsaw, "overlap-3", "三重叠", "三个九宫格重叠", h, 3),
        row(V::overlap, G::jigsaw, "overlap-4", "四重叠", "风车样式四重叠", e, 4),
        row(V::overlap, G::jigsaw, "overlap-5", "五重叠", "五个九宫格重叠", e, 5),
        row(V::overlap, G::jigsaw, "overlap-8", "八重叠", "八个九宫格重叠", e, 8),
        row(V::overlap, G::jigsaw, "overlap-13", "十三重叠", "十三个九宫格重叠", e, 13),
        row(V::evenOdd, G::advanced, "evenodd", "奇偶数独", "部分格有圆/方标记，圆奇方偶", he),
        row(V::diagonal, G::advanced, "diag", "对角线数独", "两条主对角线也必须是 1–9", he),
        row(V::inequality, G::advanced, "ineq", "不等式数独", "相邻格之间给出大小关系", he),
        row(V::killer, G::advanced, "killer", "杀手数独", "虚线笼内的数相加等于左上角", he),
        row(V::cube3d, G::advanced, "cube3d", "3D 数独", "三面立方，共享边同数；可拖动旋转查看", he),
    };
}

// Classic and overlap give an empty prefix because rankKey returns for them before it gets here.
QString variantPrefix(SudokuVariant v) {
    switch (v) {
    case V::jigsaw: return QStringLiteral("jigsaw-");
    case V::snowflake: return QStringLiteral("snowflake-");
    case V::evenOdd: return QStringLiteral("evenodd-");
    case V::diagonal: return QStringLiteral("diag-");
    case V::inequality: return QStringLiteral("ineq-");
    case V::killer: return QStringLiteral("killer-");
    case V::cube3d: return QStringLiteral("cube3d-");
    case V::classic:
    case V::overlap: break;
    }
    return {};
}

}  // namespace

const std::vector<SudokuModeSpec>& sudokuModes() {
    // Built once and never changed, so references to rows stay valid for the rest of the run.
    static const std::vector<SudokuModeSpec> table = buildTable();
    return table;
}

const SudokuModeSpec& sudokuModeByKey(const QString& key) {
    for (const auto& m : sudokuModes())
        if (m.key == key) return m;
    return sudokuModes().front();
}

std::vector<SudokuModeSpec> sudokuModesInGroup() {
    std::vector<SudokuModeSpec> out;
    for (const auto& m : sudokuModes())
        if (m.group == SudokuGroup::advanced && !m.hidden) out.push_back(m);
    return out;
}

QString SudokuModeSpec::rankKey(SudokuDifficulty difficulty) const {
    // This test has to precede the variant test: the windmill row is also an overlap of 5 and
    // would otherwise share the key "overlap-5".
    if (key == QLatin1String("windmill")) return QStringLiteral("windmill-") + sudokuName(difficulty);
    // The difficulty is left out, which causes no clash while each overlap row offers a single
    // difficulty.
    if (variant == V::overlap) return QStringLiteral("overlap-") + QString::number(overlap);
    if (variant == V::classic) {
        switch (difficulty) {
        case D::easy: return QStringLiteral("easy");
        case D::medium: return QStringLiteral("med");
        case D::hard: return QStringLiteral("hard");
        case D::expert: return QStringLiteral("exp");
        }
    }
    return variantPrefix(variant) + sudokuName(difficulty);
}

std::vector<std::pair<QString, QString>> SudokuModeSpec::rankDifficulties() const {
    std::vector<std::pair<QString, QString>> out;
    // Overlap rows are labelled with their title, since a difficulty name would not tell
    // "overlap-3" from "overlap-4".
    for (auto d : difficulties)
        out.emplace_back(rankKey(d), variant == V::overlap ? title : sudokuDifficultyLabel(d));
    return out;
}
