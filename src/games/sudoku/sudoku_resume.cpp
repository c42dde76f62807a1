/*
 * Turns a saved game into JSON text and back, and works out how long it stays valid. Encoding
 * writes every field as it is. Decoding trusts none of them: it checks field by field and gives up
 * at the first one that breaks a rule. The board is read early because its length then sets the
 * size of the clue flags and notes and the range of the selected cell. The expiry methods take the
 * current time as an argument, so they read no clock themselves.
 */
#include "games/sudoku/sudoku_resume.h"

#include "games/sudoku/sudoku_mode_spec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>
#include <limits>

namespace {

// Strict parsing of "5,0,3": one bad piece rejects the whole list, including the empty piece left
// by a doubled or trailing comma.
std::optional<std::vector<int>> ints(const QJsonValue& value) {
    if (!value.isString() || value.toString().isEmpty()) return std::nullopt;
    std::vector<int> out;
    for (const QString& piece : value.toString().split(u',')) {
        bool ok = false;
        const int n = piece.toInt(&ok);
        // toInt tolerates surrounding white space, so " 5" has to be refused separately.
        if (!ok || piece.trimmed() != piece) return std::nullopt;
        out.push_back(n);
    }
    return out;
}

// The integer part of a JSON number, clamped to the range of T.
template <typename T>
T integerPart(double v) {
    // Converting an out-of-range double to an integer is undefined, so the limits are tested
    // first. The largest 64-bit value rounds up to 2^63 as a double, which is why the upper test
    // uses >=.
    const double t = std::trunc(v);
    if (t <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (t >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return T(t);
}

// Absent, which includes null, leaves the caller's value alone, while WrongType makes decode
// reject the save.
enum class Num { Ok, Absent, WrongType };
Num readInt(const QJsonObject& o, const char* key, int& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return Num::Absent;
    if (!v.isDouble()) return Num::WrongType;
    out = integerPart<int>(v.toDouble());
    return Num::Ok;
}

}  // namespace

OrderedJson SudokuResume::toJson() const {
    QStringList boardText;
    for (int d : board) boardText << QString::number(d);
    QString givenText;
    // One character per cell, without separators, so its length must equal the number of cells
    // when it is read back.
    for (bool g : given) givenText += g ? u'1' : u'0';
    OrderedJson notesJson = OrderedJson::array();
    for (const QString& n : notes) notesJson.append(n);
    return OrderedJson::object({
        {"v", 1},
        {"mode", mode},
        {"difficulty", sudokuName(difficulty)},
        {"seed", static_cast<long long>(seed)},
        {"fp", fp},
        {"board", boardText.join(u',')},
        {"given", givenText},
        {"notes", notesJson},
        {"errors", errors},
        {"hints", hints},
        {"seconds", seconds},
        {"layer", layer},
        {"focusGrid", focusGrid},
        {"selected", selected},
        {"noteMode", noteMode},
        {"face", sudokuName(face)},
        {"savedAt", static_cast<long long>(savedAt.toMSecsSinceEpoch())},
    });
}

QString SudokuResume::encode() const { return toJson().toJsonString(); }

std::optional<SudokuResume> SudokuResume::decode(const QString& text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    SudokuResume r;

    const QJsonValue v = o.value(QLatin1String("v"));
    // Only the integer part of the version counts, so 1.0 and 1.5 both pass as 1.
    if (!v.isDouble() || std::trunc(v.toDouble()) != 1.0) return std::nullopt;

    const QJsonValue mode = o.value(QLatin1String("mode"));
    if (!mode.isString()) return std::nullopt;
    bool known = false;
    // sudokuModeByKey would not do here, as it answers an unknown key with the classic row instead
    // of failing.
    for (const auto& m : sudokuModes()) known = known || m.key == mode.toString();
    if (!known) return std::nullopt;
    r.mode = mode.toString();

    const QJsonValue diff = o.value(QLatin1String("difficulty"));
    if (!diff.isString()) return std::nullopt;
    bool found = false;
    for (auto d : kSudokuDifficulties)
        if (sudokuName(d) == diff.toString()) {
            r.difficulty = d;
            found = true;
        }
    if (!found) return std::nullopt;

    const QJsonValue seed = o.value(QLatin1String("seed"));
    if (!seed.isDouble()) return std::nullopt;
    r.seed = integerPart<std::int64_t>(seed.toDouble());

    const QJsonValue fp = o.value(QLatin1String("fp"));
    if (!fp.isString() || fp.toString().isEmpty()) return std::nullopt;
    r.fp = fp.toString();

    auto board = ints(o.value(QLatin1String("board")));
    if (!board || board->empty()) return std::nullopt;
    // One digit outside 0 to 9 rejects the save.
    for (int d : *board)
        if (d < 0 || d > 9) return std::nullopt;
    r.board = std::move(*board);
    const int cells = int(r.board.size());

    const QJsonValue given = o.value(QLatin1String("given"));
    if (!given.isString() || given.toString().size() != cells) return std::nullopt;
    // Any character other than '1' reads as not given.
    for (QChar ch : given.toString()) r.given.push_back(ch == u'1');

    const QJsonValue notes = o.value(QLatin1String("notes"));
    // Notes are optional, so a missing or mistyped list counts as empty. A non-string entry
    // becomes an empty note instead of being skipped, which keeps later notes on their own cells.
    if (notes.isArray())
        for (const QJsonValue& n : notes.toArray()) r.notes.push_back(n.isString() ? n.toString() : QString());
    if (int(r.notes.size()) > cells) return std::nullopt;
    // A short list is padded with empty notes to one per cell; a longer one was refused above.
    r.notes.resize(size_t(cells));

    struct Field { const char* key; int* target; int fallback; };
    const Field fields[] = {{"errors", &r.errors, 0}, {"hints", &r.hints, 3},      {"seconds", &r.seconds, 0},
                            {"layer", &r.layer, 0},   {"focusGrid", &r.focusGrid, 0}, {"selected", &r.selected, -1}};
    // The fallback is stored first because readInt leaves the target untouched when the key is
    // absent. A save without "hints" therefore gets 3.
    for (const auto& f : fields) {
        *f.target = f.fallback;
        if (readInt(o, f.key, *f.target) == Num::WrongType) return std::nullopt;
    }
    const QJsonValue savedAt = o.value(QLatin1String("savedAt"));
    if (!savedAt.isDouble()) return std::nullopt;

    // These values have no sensible repair, so they reject the save, whereas selected is only
    // clamped below.
    if (r.errors < 0 || r.seconds < 0 || r.hints < 0 || r.hints > 3 || r.layer < 0 || r.focusGrid < 0)
        return std::nullopt;

    const QJsonValue face = o.value(QLatin1String("face"));
    // An unknown or missing face keeps the default, top.
    if (face.isString())
        for (auto f : kSudokuCubeFaces)
            if (sudokuName(f) == face.toString()) r.face = f;

    // On 81 cells, 200 becomes 80 and -7 becomes -1. The board is known to be non-empty, so the
    // upper bound is never below the lower one.
    r.selected = std::clamp(r.selected, -1, cells - 1);
    r.noteMode = o.value(QLatin1String("noteMode")).isBool() && o.value(QLatin1String("noteMode")).toBool();
    r.savedAt = QDateTime::fromMSecsSinceEpoch(integerPart<qint64>(savedAt.toDouble()));
    return r;
}

// The end point itself counts as expired: a game saved at 12:00:00 is gone at 14:00:00 exactly.
bool SudokuResume::isExpired(const QDateTime& now) const { return !(now < savedAt.addSecs(kValidSeconds)); }

std::chrono::milliseconds SudokuResume::remaining(const QDateTime& now) const {
    const qint64 ms = now.msecsTo(savedAt.addSecs(kValidSeconds));
    // Stops at zero after expiry, which remainingLabel relies on to detect it.
    return std::chrono::milliseconds(std::max<qint64>(0, ms));
}

QString SudokuResume::remainingLabel(const QDateTime& now) const {
    const qint64 ms = remaining(now).count();
    if (ms == 0) return QStringLiteral("已过期");
    const qint64 h = ms / 3600000;
    // Both divisions round down: 3900000 ms gives 1 hour and 65 - 60 = 5 minutes.
    const qint64 m = ms / 60000 - 60 * h;
    // The last 59 seconds would show 0 minutes, so at least 1 is shown until expiry.
    if (h < 1) return QStringLiteral("剩余 %1 分").arg(std::max<qint64>(m, 1));
    if (m < 1) return QStringLiteral("剩余 %1 小时").arg(h);
    return QStringLiteral("剩余 %1 小时 %2 分").arg(h).arg(m);
}

QString SudokuResume::difficultyLabel() const { return sudokuDifficultyLabel(difficulty); }

QString SudokuResume::modeLabel() const {
    for (const auto& m : sudokuModes())
        if (m.key == mode) return m.variant == SudokuVariant::classic ? QStringLiteral("经典九宫") : m.title;
    // decode refuses unknown modes, so this is reached only by an object filled in some other way.
    return QStringLiteral("数独");
}
