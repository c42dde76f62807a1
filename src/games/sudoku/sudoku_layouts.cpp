/*
 * Supplies the boards of the variants: unit lists, region maps, grid placements, the cube's cell
 * numbering, and full solutions built by formula or stored as text. Cells of a flat board are
 * numbered row * width + column, and layouts, units and solutions must agree on that width.
 * Shuffles move regions and solution in step, so the two keep fitting each other. Random draws
 * come from the caller's SudokuRandom, so changing their order or number changes the board a given
 * seed yields.
 */
#include "games/sudoku/sudoku_layouts.h"

#include "games/sudoku/sudoku_random.h"

#include <algorithm>
#include <array>

// The order is fixed: rows at 0 to 8, columns at 9 to 17, boxes at 18 to 26, then the two
// diagonals. cubeFaceLayout reads the same lists as positions within a face.
std::vector<std::vector<int>> classicUnits(bool diagonal) {
    std::vector<std::vector<int>> units;
    units.reserve(diagonal ? 29 : 27);
    for (int r = 0; r < 9; ++r) {
        std::vector<int> u;
        for (int c = 0; c < 9; ++c) u.push_back(9 * r + c);
        units.push_back(std::move(u));
    }
    for (int c = 0; c < 9; ++c) {
        std::vector<int> u;
        for (int r = 0; r < 9; ++r) u.push_back(9 * r + c);
        units.push_back(std::move(u));
    }
    for (int b = 0; b < 9; ++b) {
        std::vector<int> u;
        const int r0 = 3 * (b / 3), c0 = 3 * (b % 3);
        for (int r = r0; r < r0 + 3; ++r)
            for (int c = c0; c < c0 + 3; ++c) u.push_back(9 * r + c);
        units.push_back(std::move(u));
    }
    if (diagonal) {
        std::vector<int> main, anti;
        for (int i = 0; i < 9; ++i) {
            // One diagonal steps by 10 from 0 to 80, the other by 8 from 8 to 72.
            main.push_back(10 * i);
            anti.push_back(8 * (i + 1));
        }
        units.push_back(std::move(main));
        units.push_back(std::move(anti));
    }
    return units;
}

std::vector<int> standardRegions() {
    std::vector<int> out(81);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) out[size_t(9 * r + c)] = 3 * (r / 3) + c / 3;
    return out;
}

// Each row shifts the digits by 3 and each new band by 1 more, so rows, columns and boxes all hold
// 1 to 9. Rows 0, 1 and 3 start with 1, 4 and 2.
std::vector<int> standardSolution() {
    std::vector<int> out(81);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) out[size_t(9 * r + c)] = ((3 * r + r / 3 + c) % 9) + 1;
    return out;
}

namespace {
// Shuffles the three bands, then the lines inside each, so lines of one band stay together and
// classic boxes survive. If band 2 comes first with inner order 1, 0, 2, the result starts 7, 6,
// 8.
std::vector<int> bandOrder(SudokuRandom& random) {
    std::vector<int> bands{0, 1, 2};
    random.shuffle(bands);
    std::vector<int> out;
    out.reserve(9);
    for (int band : bands) {
        std::vector<int> inner{0, 1, 2};
        random.shuffle(inner);
        for (int i : inner) out.push_back(band * 3 + i);
    }
    return out;
}
}  // namespace

std::vector<int> bandRows(SudokuRandom& random) { return bandOrder(random); }
std::vector<int> bandCols(SudokuRandom& random) { return bandOrder(random); }

// The orders say where a line comes from, not where it goes: row i of the result is row
// rowOrder[i] of the source. Each order needs nine indices from 0 to 8.
std::vector<int> permuteGrid(const std::vector<int>& grid, const std::vector<int>& rowOrder,
                             const std::vector<int>& colOrder) {
    std::vector<int> out(81);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j)
            out[size_t(9 * i + j)] = grid[size_t(9 * rowOrder[size_t(i)] + colOrder[size_t(j)])];
    return out;
}

// Renaming digits one for one cannot create a repeat. Values outside 1 to 9 pass through
// unchanged.
std::vector<int> digitsPermuted(const std::vector<int>& solution, SudokuRandom& random) {
    std::vector<int> digits{1, 2, 3, 4, 5, 6, 7, 8, 9};
    random.shuffle(digits);
    std::vector<int> out(solution.size());
    for (size_t i = 0; i < solution.size(); ++i) {
        const int d = solution[i];
        out[i] = d >= 1 && d <= 9 ? digits[size_t(d - 1)] : d;
    }
    return out;
}

// Characters are not checked, so the text must be bare digits: a slash, which decodeRegionSeed
// skips, would become -1 here.
std::vector<int> decodeSolution(const QString& text) {
    std::vector<int> out;
    out.reserve(size_t(text.size()));
    for (QChar ch : text) out.push_back(ch.unicode() - u'0');
    return out;
}

// Nine rows parted by slashes, each digit naming its cell's region. randomJigsawLayout has the
// list's length, 24, written in as a number, so the two must change together; reordering entries
// changes the layouts that existing seeds give.
const std::vector<QString>& jigsawRegionSeeds() {
    static const std::vector<QString> seeds = {
        QStringLiteral("555111177/555511177/355011877/300088887/300008887/333022867/332222666/344222666/444444466"),
        QStringLiteral("222222000/555222400/555544400/551444440/111177770/611117733/666777333/668888333/666888883"),
        QStringLiteral("055537777/005533777/000533776/008533666/408553666/488883626/448811222/448111222/444111122"),
        QStringLiteral("666666555/333666055/333300055/337000005/777777775/888811111/888881111/444222222/444444222"),
        QStringLiteral("006644444/000666444/000663477/505663777/555133377/555113337/511113227/888112222/888888222"),
        QStringLiteral("664457777/666455777/666455772/161455222/111445222/111435282/100433888/000333888/000033388"),
        QStringLiteral("444466666/044444666/000078688/007778888/007777858/111173355/111113555/222333355/222222335"),
        QStringLiteral("355577666/355557766/335577766/330007786/330000086/434401188/444111188/442211188/422222228"),
        QStringLiteral("222227666/442227366/442777366/447733336/547711336/544111300/551111000/558888000/555888880"),
        QStringLiteral("444448888/334444888/333300882/330000222/135000222/155555272/115566777/115666777/111666677"),
        QStringLiteral("888833344/788833334/788663304/766660004/776660004/777550504/722555554/222111154/222211111"),
        QStringLiteral("655555444/666555544/666333444/663333114/888330011/888800111/880000011/777222222/777777222"),
        QStringLiteral("877777333/822777733/822444433/822444553/882445513/882255511/800551111/000666611/000066666"),
        QStringLiteral("220000444/222000044/222701444/327711114/333771155/333771155/338776555/888666665/888886665"),
        QStringLiteral("887777444/888777744/888575444/185555554/111222500/111222000/112220000/333666666/333333666"),
        QStringLiteral("255000000/225666000/225666667/225564777/825544777/825344717/883334111/883334111/888334411"),
        QStringLiteral("211111188/223311188/223333588/223355548/627355548/627750548/667700044/667700044/666770044"),
        QStringLiteral("551116666/551111666/055113668/053333888/055333388/000777778/004477778/044222228/444442222"),
        QStringLiteral("444444888/555444788/555577788/552777608/222776608/222266600/211663300/111633300/111133330"),
        QStringLiteral("666777777/666666777/033335558/033335888/003555888/000544828/001544222/111444222/111114422"),
        QStringLiteral("666688888/166600888/166000822/110005222/110555422/111544442/555544442/777333333/777777333"),
        QStringLiteral("000002222/330001222/330111226/331114666/531144466/533844446/558884776/558887776/555887777"),
        QStringLiteral("888800055/188880005/118770055/117773035/117773335/611673335/666663445/222664444/222222444"),
        QStringLiteral("336666666/433000662/433000002/433101822/443111882/444111882/455177882/555777782/555577782"),
    };
    return seeds;
}

std::vector<int> decodeRegionSeed(const QString& seed) {
    std::vector<int> out;
    out.reserve(81);
    for (QChar ch : seed)
        if (ch != u'/') out.push_back(ch.unicode() - u'0');
    return out;
}

// Flood fill from the region's first cell through side neighbours; the region is connected if the
// fill reaches as many cells as it has. An empty region counts as not connected. Neighbours are
// looked up by board position, so all 81 entries must exist.
bool regionConnected(const std::vector<int>& regions, int k) {
    std::vector<int> cells;
    for (int i = 0; i < int(regions.size()) && i < 81; ++i)
        if (regions[size_t(i)] == k) cells.push_back(i);
    if (cells.empty()) return false;
    std::array<bool, 81> seen{};
    std::vector<int> stack{cells.front()};
    seen[size_t(cells.front())] = true;
    int visited = 0;
    while (!stack.empty()) {
        const int cell = stack.back();
        stack.pop_back();
        ++visited;
        const int r = cell / 9, c = cell % 9;
        const int nr[4] = {r + 1, r - 1, r, r};
        const int nc[4] = {c, c, c + 1, c - 1};
        for (int n = 0; n < 4; ++n) {
            if (nr[n] < 0 || nr[n] > 8 || nc[n] < 0 || nc[n] > 8) continue;
            const int next = 9 * nr[n] + nc[n];
            if (seen[size_t(next)] || regions[size_t(next)] != k) continue;
            // Marked when pushed, not when popped; otherwise a cell reached from two sides would
            // be counted twice in visited.
            seen[size_t(next)] = true;
            stack.push_back(next);
        }
    }
    return visited == int(cells.size());
}

namespace {
// Fills each target cell from its source under one of the square's eight symmetries: 0 changes
// nothing, 1 to 3 are turns, 4 and 5 mirrors, 6 and 7 diagonal flips. With t = 1 the top-left cell
// comes from row 8, column 0, a clockwise quarter turn.
std::vector<int> applySymmetry(const std::vector<int>& in, int t) {
    std::vector<int> out(81);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) {
            int sr = r, sc = c;
            switch (t) {
            case 1: sr = 8 - c; sc = r; break;
            case 2: sr = 8 - r; sc = 8 - c; break;
            case 3: sr = c; sc = 8 - r; break;
            case 4: sr = r; sc = 8 - c; break;
            case 5: sr = 8 - r; sc = c; break;
            case 6: sr = c; sc = r; break;
            case 7: sr = 8 - c; sc = 8 - r; break;
            default: break;
            }
            out[size_t(9 * r + c)] = in[size_t(9 * sr + sc)];
        }
    return out;
}
}  // namespace

// Turns or mirrors a stored region map and the standard solution by the same t, then shuffles both
// with the same line orders. Such moves keep every row and column of the solution free of repeats,
// so only the regions need checking. Renaming the digits comes last and cannot upset that check.
JigsawLayout randomJigsawLayout(SudokuRandom& random) {
    const int seedIndex = random.nextInt(24);
    const std::vector<int> decoded = decodeRegionSeed(jigsawRegionSeeds()[size_t(seedIndex)]);
    const int t = random.nextInt(8);
    std::vector<int> regions = applySymmetry(decoded, t);
    std::vector<int> solution = applySymmetry(standardSolution(), t);

    // Moving lines can tear an irregular region apart, so up to 12 shuffles are tried, each from
    // the unshuffled pair, and the first that passes is taken. If none does, the turned map and
    // solution stay as they are.
    for (int attempt = 0; attempt < 12; ++attempt) {
        const std::vector<int> rowOrder = bandRows(random);
        const std::vector<int> colOrder = bandCols(random);
        std::vector<int> r2 = permuteGrid(regions, rowOrder, colOrder);
        std::vector<int> s2 = permuteGrid(solution, rowOrder, colOrder);
        bool connected = true;
        for (int k = 0; k < 9 && connected; ++k) connected = regionConnected(r2, k);
        if (connected && regionsMatchSolution(r2, s2)) {
            regions = std::move(r2);
            solution = std::move(s2);
            break;
        }
    }
    return {std::move(regions), digitsPermuted(solution, random)};
}

// Wants exactly nine cells with nine different values in each region. Rows and columns are not
// looked at.
bool regionsMatchSolution(const std::vector<int>& regions, const std::vector<int>& solution) {
    for (int k = 0; k < 9; ++k) {
        int count = 0;
        unsigned seen = 0;
        bool distinct = true;
        for (size_t i = 0; i < regions.size() && i < solution.size(); ++i) {
            if (regions[i] != k) continue;
            ++count;
            // The clamp keeps the shift within the 32 bits whatever value the solution holds.
            const unsigned bit = 1u << unsigned(std::clamp(solution[i], 0, 31));
            if (seen & bit) distinct = false;
            seen |= bit;
        }
        if (count != 9 || !distinct) return false;
    }
    return true;
}

// Returns nine lists in region order, leaving out cells whose region is outside 0 to 8.
std::vector<std::vector<int>> regionUnits(const std::vector<int>& regions) {
    std::vector<std::vector<int>> out(9);
    for (int i = 0; i < int(regions.size()) && i < 81; ++i) {
        const int k = regions[size_t(i)];
        if (k >= 0 && k < 9) out[size_t(k)].push_back(i);
    }
    return out;
}

// Corners are multiples of 3, so overlapping grids share whole boxes. With count 2 the grids at
// (0,0) and (6,6) share the box at rows and columns 6 to 8. A count without its own case gets the
// side-by-side pair.
OverlapLayout overlapLayout(int count) {
    auto grids = [](std::initializer_list<std::pair<int, int>> list) {
        std::vector<SudokuSubGrid> out;
        for (auto [t, l] : list) out.push_back({t, l, 9});
        return out;
    };
    switch (count) {
    case 2: return {15, 15, grids({{0, 0}, {6, 6}})};
    case 3: return {21, 15, grids({{0, 0}, {6, 3}, {12, 6}})};
    case 4: return {21, 21, grids({{0, 6}, {6, 0}, {6, 12}, {12, 6}})};
    case 5: return {21, 21, grids({{0, 0}, {12, 0}, {0, 12}, {12, 12}, {6, 6}})};
    case 8: return {21, 21, grids({{0, 0}, {0, 6}, {0, 12}, {6, 0}, {6, 12}, {12, 0}, {12, 6}, {12, 12}})};
    case 13: {
        OverlapLayout l{33, 33, {}};
        // Corners sit on a 5 by 5 lattice with step 6. Keeping those where i + j is even leaves 13
        // grids, and the last ends at 24 + 9 = 33.
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; j <= 4; ++j)
                if ((i + j) % 2 == 0) l.grids.push_back({6 * i, 6 * j, 9});
        return l;
    }
    default: return {9, 15, grids({{0, 0}, {0, 6}})};
    }
}

// Four arms around the centre grid at (6,6), each sharing two boxes with it and none with another
// arm. The arm at (0,3) shares rows 6 to 8, columns 6 to 11. The outermost arms end at 12 + 9 =
// 21, so the board must be at least 21 by 21.
const std::vector<SudokuSubGrid>& windmillGrids() {
    static const std::vector<SudokuSubGrid> grids = {{0, 3, 9}, {3, 12, 9}, {12, 9, 9}, {9, 0, 9}, {6, 6, 9}};
    return grids;
}

// Cells that no grid covers stay false, such as the 3 by 3 hole in the middle of the four-grid
// layout. Parts of a grid beyond the board are cut off.
std::vector<bool> overlapActive(const std::vector<SudokuSubGrid>& grids, int rows, int cols) {
    std::vector<bool> out(size_t(std::max(0, rows * cols)), false);
    for (const auto& g : grids)
        for (int r = g.top; r < g.top + g.size; ++r)
            for (int c = g.left; c < g.left + g.size; ++c)
                if (r >= 0 && r < rows && c >= 0 && c < cols) out[size_t(r * cols + c)] = true;
    return out;
}

// Carries the pattern of standardSolution past nine rows, so each 9 by 9 grid whose top is a
// multiple of 3 gets valid rows, columns and boxes. Row 6 starts with 3 and row 9 with 4.
// Uncovered cells are filled too.
std::vector<int> overlapSolution(int rows, int cols) {
    std::vector<int> out(size_t(std::max(0, rows * cols)));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) out[size_t(r * cols + c)] = (((r % 3) * 3 + r / 3 + c) % 9) + 1;
    return out;
}

// Adds 27 units per grid, so a box shared by two grids appears twice. Indices are not checked: a
// grid must fit within cols, or its rows would run on into the next board row.
std::vector<std::vector<int>> overlapUnits(const std::vector<SudokuSubGrid>& grids, int cols) {
    std::vector<std::vector<int>> units;
    units.reserve(grids.size() * 27);
    for (const auto& g : grids) {
        for (int i = 0; i < 9; ++i) {
            std::vector<int> u;
            for (int j = 0; j < 9; ++j) u.push_back((g.top + i) * cols + g.left + j);
            units.push_back(std::move(u));
        }
        for (int i = 0; i < 9; ++i) {
            std::vector<int> u;
            for (int j = 0; j < 9; ++j) u.push_back((g.top + j) * cols + g.left + i);
            units.push_back(std::move(u));
        }
        for (int b = 0; b < 9; ++b) {
            std::vector<int> u;
            const int r0 = g.top + 3 * (b / 3), c0 = g.left + 3 * (b % 3);
            for (int r = r0; r < r0 + 3; ++r)
                for (int c = c0; c < c0 + 3; ++c) u.push_back(r * cols + c);
            units.push_back(std::move(u));
        }
    }
    return units;
}

// Numbers 217 cells: 0 to 80 on the top face, 72 more on the front left and 64 more on the front
// right. Faces share the cells along their common edges, so one value counts on both. The top's
// last row is the left's first row, the top's last column is the right's first row, and left and
// right share their last column. Cell 80 lies on all three.
CubeFaceLayout cubeFaceLayout() {
    CubeFaceLayout layout;
    SudokuCubeFaceMap top{SudokuCubeFace::top, std::vector<int>(81), {}};
    SudokuCubeFaceMap left{SudokuCubeFace::frontLeft, std::vector<int>(81), {}};
    SudokuCubeFaceMap right{SudokuCubeFace::frontRight, std::vector<int>(81), {}};
    for (int p = 0; p < 81; ++p) top.cells[size_t(p)] = p;
    int next = 81;
    for (int c = 0; c < 9; ++c) left.cells[size_t(c)] = 72 + c;
    for (int r = 1; r < 9; ++r)
        for (int c = 0; c < 9; ++c) left.cells[size_t(9 * r + c)] = next++;
    for (int c = 0; c < 9; ++c) right.cells[size_t(c)] = 9 * c + 8;
    // Must follow the filling of the left face, whose last column it copies. Row 0 is left out
    // because the line above already put cell 80 there.
    for (int r = 1; r < 9; ++r) right.cells[size_t(9 * r + 8)] = left.cells[size_t(9 * r + 8)];
    for (int r = 1; r < 9; ++r)
        for (int c = 0; c < 8; ++c) right.cells[size_t(9 * r + c)] = next++;

    // The shared edges of a face: its last column plus one row, the bottom one on the top face and
    // the upper one on the others. That makes 17 positions, the corner counted once.
    auto edges = [](bool topFace) {
        std::vector<int> e;
        for (int p = 0; p < 81; ++p) {
            const int r = p / 9, c = p % 9;
            if (c == 8 || (topFace ? r == 8 : r == 0)) e.push_back(p);
        }
        return e;
    };
    top.edgeCells = edges(true);
    left.edgeCells = edges(false);
    right.edgeCells = edges(false);
    layout.faces = {top, left, right};

    const auto local = classicUnits(false);
    for (const auto& face : layout.faces)
        for (const auto& lu : local) {
            std::vector<int> u;
            for (int p : lu) u.push_back(face.cells[size_t(p)]);
            // Sorted so that an edge line seen from two faces compares equal and is kept once. The
            // three shared lines bring 3 * 27 = 81 units down to 78.
            std::sort(u.begin(), u.end());
            if (std::find(layout.units.begin(), layout.units.end(), u) == layout.units.end())
                layout.units.push_back(std::move(u));
        }

    layout.regions.assign(size_t(next), -1);
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 9; ++b) {
            const int r0 = 3 * (b / 3), c0 = 3 * (b % 3);
            for (int r = r0; r < r0 + 3; ++r)
                for (int c = c0; c < c0 + 3; ++c) {
                    const int cell = layout.faces[size_t(k)].cells[size_t(9 * r + c)];
                    // The first face to reach a shared cell keeps it: cell 72 stays in region 6 of
                    // the top face and does not become 9 for the front left one.
                    if (layout.regions[size_t(cell)] < 0) layout.regions[size_t(cell)] = 9 * k + b;
                }
        }
    layout.cellCount = next;
    return layout;
}

// Digits without slashes, the form decodeSolution reads. The list is built on the first call and
// reused after that.
const std::vector<QString>& cubeSolutions() {
    static const std::vector<QString> solutions = {
        QStringLiteral("5237486914189365729671254383845627192763918451958742637412539868596173246324891574973158628152673499715346285648219733287965141869724357431582962596437816937481547521638316524975471892628963751731862499543718286249573"),
        QStringLiteral("2376819544815972369652438171268354797431695825987243618793126453549761286124587938392176547546392812683945174917658325738214699451763281275839463869421759135876225836497824195361397468567583214346259715914782378261349"),
        QStringLiteral("3624591781876329549548713268239475617915264835461837922153986474387652196792148351428537963586794128379251649647312582154689735831926474963875217215463899237854157149638659873123126549748721956234961857953286416854723"),
        QStringLiteral("1659724834386517299728341568574169326945238713217986452831675945463892177192453683856794212468137959235861475781249361649378526327915848974526134513682794857936227146839823956141578429364913785532689719185742676432158"),
    };
    return solutions;
}
