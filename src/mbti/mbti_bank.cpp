/*
 * Turns the question file into a checked bank and picks the items for a test mode. parse works in
 * stages: it reads the JSON, scans the same text for key order, converts dimensions and questions,
 * then checks the links between questions. The first problem found throws MbtiDataError, so no
 * partly filled bank reaches a caller. questionsFor relies on these checks when it deals the items
 * out by dimension.
 */
#include "mbti/mbti_bank.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <cmath>

#include "mbti/json_key_order.h"

namespace {

const QString kAsset = QStringLiteral(":/assets/mbti/questions.json");

// Never returns, so the code after a failed check can take the value as valid.
[[noreturn]] void fail(const QString& what) {
    throw MbtiDataError(QStringLiteral("题库格式错误：") + what);
}

// A missing key reads as undefined, which is not a string, so absence and a wrong type give the
// same error. An empty string passes.
QString requireText(const QJsonObject& o, const char* key, const QString& where) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) fail(where + QStringLiteral(" 的 ") + QLatin1String(key) + QStringLiteral(" 缺失或不是文本"));
    return v.toString();
}

// Missing and null both mean false; another type, such as 1 or "true", is an error and is not
// converted.
bool optionalBool(const QJsonObject& o, const char* key, const QString& where) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return false;
    if (!v.isBool()) fail(where + QStringLiteral(" 的 ") + QLatin1String(key) + QStringLiteral(" 不是布尔值"));
    return v.toBool();
}

// Runs before the id is checked, so it falls back to a plain label when the id is missing or not
// text.
QString questionWhere(const QJsonObject& o) {
    const QJsonValue id = o.value(QLatin1String("id"));
    return id.isString() ? QStringLiteral("题目 ") + id.toString() : QStringLiteral("题目");
}

}  // namespace

QString mbtiModeName(MbtiMode mode) {
    switch (mode) {
    case MbtiMode::quick: return QStringLiteral("quick");
    case MbtiMode::standard: return QStringLiteral("standard");
    case MbtiMode::full: return QStringLiteral("full");
    }
    return QStringLiteral("full");
}

// Compares with the output of mbtiModeName, so the spellings live in one place and both directions
// agree. Case matters, and an unknown name gives nothing.
std::optional<MbtiMode> mbtiModeFromName(const QString& name) {
    for (MbtiMode m : {MbtiMode::quick, MbtiMode::standard, MbtiMode::full})
        if (mbtiModeName(m) == name) return m;
    return std::nullopt;
}

DimMeta DimMeta::fromJson(const QJsonObject& o) {
    const QString where = QStringLiteral("维度");
    DimMeta d;
    d.left = requireText(o, "left", where);
    d.right = requireText(o, "right", where);
    d.leftName = requireText(o, "leftName", where);
    d.rightName = requireText(o, "rightName", where);
    return d;
}

MbtiQuestion MbtiQuestion::fromJson(const QJsonObject& o) {
    const QString where = questionWhere(o);
    MbtiQuestion q;
    q.id = requireText(o, "id", where);
    q.dim = requireText(o, "dim", where);
    q.text = requireText(o, "text", where);
    q.keyed = requireText(o, "keyed", where);
    // facet must be present as text but is not stored.
    requireText(o, "facet", where);
    q.isStd = optionalBool(o, "std", where);
    q.isQuick = optionalBool(o, "quick", where);
    const QJsonValue pair = o.value(QLatin1String("pair"));
    if (pair.isString()) q.pair = pair.toString();
    else if (!pair.isUndefined() && !pair.isNull()) fail(where + QStringLiteral(" 的 pair 不是文本"));
    return q;
}

const QStringList& MbtiBank::dimensionOrder() {
    static const QStringList order{QStringLiteral("EI"), QStringLiteral("SN"), QStringLiteral("TF"),
                                   QStringLiteral("JP"), QStringLiteral("AT")};
    return order;
}

// Nothing here suspends: the file is read and parsed on the calling thread, and an error reaches
// the caller when it awaits the task.
QCoro::Task<MbtiBank> MbtiBank::load() {
    co_return loadFromAssets();
}

MbtiBank MbtiBank::loadFromAssets() {
    QFile f(kAsset);
    if (!f.open(QIODevice::ReadOnly)) throw MbtiDataError(QStringLiteral("找不到题库文件 ") + kAsset);
    return parse(f.readAll());
}

MbtiBank MbtiBank::parse(const QByteArray& text) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError) fail(QStringLiteral("JSON 无法解析（") + err.errorString() + QStringLiteral("）"));
    if (!doc.isObject()) fail(QStringLiteral("顶层不是对象"));
    const QJsonObject root = doc.object();
    // QJsonObject has lost the order of the file by now, so it is taken from the raw text.
    const JsonKeyOrder order = JsonKeyOrder::scan(text);

    const QJsonValue dims = root.value(QLatin1String("dimensions"));
    if (!dims.isObject()) fail(QStringLiteral("dimensions 缺失或不是对象"));
    const QJsonObject dimObj = dims.toObject();
    QList<std::pair<QString, DimMeta>> dimensions;
    // The names come from the parsed object and the scan only sorts them, so if the scan came back
    // empty all dimensions would still load, in sorted order.
    for (const QString& code : order.member(QStringLiteral("dimensions")).ordered(dimObj.keys())) {
        const QJsonValue v = dimObj.value(code);
        if (!v.isObject()) fail(QStringLiteral("维度 ") + code + QStringLiteral(" 不是对象"));
        dimensions.append({code, DimMeta::fromJson(v.toObject())});
    }

    const QJsonValue scale = root.value(QLatin1String("scale"));
    if (!scale.isObject()) fail(QStringLiteral("scale 缺失或不是对象"));
    const QJsonValue labels = scale.toObject().value(QLatin1String("labels"));
    if (!labels.isArray()) fail(QStringLiteral("scale.labels 缺失或不是数组"));
    // The labels are checked but not kept.
    for (const QJsonValue& l : labels.toArray())
        if (!l.isString()) fail(QStringLiteral("scale.labels 含有非文本项"));

    const QJsonValue version = root.value(QLatin1String("version"));
    if (!version.isUndefined() && !version.isNull()) {
        // A version that is not a number becomes NaN, so one test refuses it together with
        // fractions: 2 and 2.0 pass, 2.5 and "2" fail. The value itself is not stored.
        const double v = version.isDouble() ? version.toDouble() : std::nan("");
        if (!std::isfinite(v) || v != std::floor(v)) fail(QStringLiteral("version 不是整数"));
    }

    const QJsonValue qs = root.value(QLatin1String("questions"));
    if (!qs.isArray()) fail(QStringLiteral("questions 缺失或不是数组"));
    QList<MbtiQuestion> questions;
    for (const QJsonValue& v : qs.toArray()) {
        if (!v.isObject()) fail(QStringLiteral("questions 含有非对象项"));
        questions.append(MbtiQuestion::fromJson(v.toObject()));
    }

    // Checks the scorer and the audit rely on: answers are keyed by id, every
    // item lands in one of the five rotating dimensions the bank describes,
    // and a mirror item exists.
    QSet<QString> ids;
    // The set of ids has to be complete before the next loop, since an item may name a mirror that
    // comes later in the file.
    for (const MbtiQuestion& q : questions) {
        if (ids.contains(q.id)) fail(QStringLiteral("题目 id 重复：") + q.id);
        ids.insert(q.id);
    }
    MbtiBank bank(std::move(dimensions), std::move(questions));
    // Goes through the bank's own list, as the local one has been moved from.
    for (const MbtiQuestion& q : bank.m_questions) {
        if (!dimensionOrder().contains(q.dim)) fail(QStringLiteral("题目 ") + q.id + QStringLiteral(" 的维度 ") + q.dim + QStringLiteral(" 不在 EI/SN/TF/JP/AT 之中"));
        if (!bank.dimension(q.dim)) fail(QStringLiteral("题目 ") + q.id + QStringLiteral(" 的维度 ") + q.dim + QStringLiteral(" 未在 dimensions 中定义"));
        // An item may not mirror itself. Only the existence of the other item is checked, not that
        // it points back.
        if (q.pair && (*q.pair == q.id || !ids.contains(*q.pair)))
            fail(QStringLiteral("题目 ") + q.id + QStringLiteral(" 的镜像题 ") + *q.pair + QStringLiteral(" 不存在"));
    }
    return bank;
}

// The pointer refers into this bank, so it must not be kept after the bank is changed, moved from
// or destroyed.
const DimMeta* MbtiBank::dimension(const QString& code) const {
    for (const auto& [c, meta] : m_dimensions)
        if (c == code) return &meta;
    return nullptr;
}

QList<MbtiQuestion> MbtiBank::questionsFor(MbtiMode mode) const {
    QList<QList<const MbtiQuestion*>> groups;
    groups.resize(dimensionOrder().size());
    // Counts only items that were put into a group. The loop below runs until it has dealt out
    // this many, so counting an item that was not placed would keep it from ending.
    qsizetype kept = 0;
    for (const MbtiQuestion& q : m_questions) {
        const bool keep = mode == MbtiMode::full || (mode == MbtiMode::quick && q.isQuick) ||
                          (mode == MbtiMode::standard && q.isStd);
        if (!keep) continue;
        const qsizetype g = dimensionOrder().indexOf(q.dim);
        if (g < 0) continue;  // never placed; the parser rejects such items anyway
        groups[g].append(&q);
        ++kept;
    }
    QList<MbtiQuestion> out;
    out.reserve(kept);
    // Each pass takes the item at that position from every group that still has one. With EI
    // holding e1, e2 and SN holding s1, s2, s3, the order is e1, s1, e2, s2, s3.
    for (qsizetype pass = 0; out.size() < kept; ++pass)
        for (const auto& group : groups)
            if (group.size() > pass) out.append(*group[pass]);
    return out;
}
