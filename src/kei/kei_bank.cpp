/*
 * Builds the question bank from JSON text, either the bundled asset or text handed in. Control
 * runs from load through parse, which checks the outer shape and passes each array element to the
 * matching fromJson. Structural faults and non-numeric directions throw KeiFormatError, while a
 * missing text field passes through as the word "null". No partly filled bank is returned, because
 * an exception leaves parse before its return.
 */
#include "kei/kei_bank.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "kei/kei_json.h"

using KeiJson::textForm;

KeiDimensionMeta KeiDimensionMeta::fromJson(const QJsonObject& map) {
    KeiDimensionMeta d;
    d.id = textForm(map.value(QStringLiteral("id")));
    d.code = textForm(map.value(QStringLiteral("code")));
    d.name = textForm(map.value(QStringLiteral("name")));
    d.low = textForm(map.value(QStringLiteral("low")));
    d.high = textForm(map.value(QStringLiteral("high")));
    return d;
}

KeiQuestion KeiQuestion::fromJson(const QJsonObject& map) {
    KeiQuestion q;
    q.dim = textForm(map.value(QStringLiteral("dim")));
    // A missing direction throws here, so the struct's default of 1 is not a fallback for parsed
    // questions. Fractions are cut toward zero, 0.9 giving 0, and the result is not checked to be
    // +1 or −1.
    q.dir = KeiJson::truncToInt(KeiJson::requireNumber(map.value(QStringLiteral("dir")), QStringLiteral("题目"),
                                                       QStringLiteral("dir")));
    const QJsonValue mirror = map.value(QStringLiteral("mirror"));
    // An absent mirror must stay empty: textForm would give "null" to each unpaired question, and
    // they would then all share one mirror key.
    if (!mirror.isNull() && !mirror.isUndefined()) q.mirror = textForm(mirror);
    q.text = textForm(map.value(QStringLiteral("text")));
    return q;
}

KeiPrototype KeiPrototype::fromJson(const QJsonObject& map) {
    KeiPrototype p;
    p.id = textForm(map.value(QStringLiteral("id")));
    p.name = textForm(map.value(QStringLiteral("name")));
    p.en = textForm(map.value(QStringLiteral("en")));
    p.accent = textForm(map.value(QStringLiteral("accent")));
    const QJsonValue dir = map.value(QStringLiteral("dir"));
    // The id is read before this check so that the message can name the faulty prototype.
    if (!dir.isArray()) throw KeiFormatError(QStringLiteral("原型 %1 的 \"dir\" 不是数组").arg(p.id));
    for (const QJsonValue& x : dir.toArray()) {
        if (!x.isDouble()) throw KeiFormatError(QStringLiteral("原型 %1 的 \"dir\" 含有非数字").arg(p.id));
        p.dir.append(x.toDouble());
    }
    p.tagline = textForm(map.value(QStringLiteral("tagline")));
    p.mechanism = textForm(map.value(QStringLiteral("mechanism")));
    p.behavior = textForm(map.value(QStringLiteral("behavior")));
    p.blindspot = textForm(map.value(QStringLiteral("blindspot")));
    return p;
}

namespace {

// An empty array is accepted, a missing one is not. Positions in the message count from 1, so the
// element at index 0 is reported as item 1.
QList<QJsonObject> _objects(const QJsonObject& top, const char* key) {
    const QString k = QString::fromLatin1(key);
    const QJsonValue v = top.value(k);
    if (!v.isArray()) throw KeiFormatError(QStringLiteral("题库缺少数组 \"%1\"").arg(k));
    QList<QJsonObject> out;
    const QJsonArray arr = v.toArray();
    for (qsizetype i = 0; i < arr.size(); ++i) {
        if (!arr.at(i).isObject())
            throw KeiFormatError(QStringLiteral("题库 \"%1\" 第 %2 项不是对象").arg(k).arg(i + 1));
        out.append(arr.at(i).toObject());
    }
    return out;
}

}  // namespace

KeiBank KeiBank::parse(const QString& text) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError)
        throw KeiFormatError(QStringLiteral("题库不是有效的 JSON：%1").arg(err.errorString()));
    if (!doc.isObject()) throw KeiFormatError(QStringLiteral("题库的顶层不是对象"));
    const QJsonObject top = doc.object();
    // "version" is optional and unused.
    KeiBank bank;
    for (const QJsonObject& o : _objects(top, "dimensions")) bank.dimensions.append(KeiDimensionMeta::fromJson(o));
    for (const QJsonObject& o : _objects(top, "questions")) bank.questions.append(KeiQuestion::fromJson(o));
    for (const QJsonObject& o : _objects(top, "prototypes")) bank.prototypes.append(KeiPrototype::fromJson(o));
    return bank;
}

// The read is synchronous and nothing is awaited; being a coroutine, it delivers its exceptions to
// whoever awaits the task instead of throwing them at the call.
QCoro::Task<KeiBank> KeiBank::load() {
    QFile f(QString::fromLatin1(kAssetPath));
    if (!f.open(QIODevice::ReadOnly))
        throw KeiFormatError(QStringLiteral("无法读取题库 %1：%2").arg(QString::fromLatin1(kAssetPath), f.errorString()));
    const QString text = QString::fromUtf8(f.readAll());
    co_return parse(text);
}

// The pointer refers into this bank's own list, so it must not be kept after the bank is destroyed
// or its prototypes change.
const KeiPrototype* KeiBank::byId(const std::optional<QString>& id) const {
    if (!id) return nullptr;
    for (const KeiPrototype& p : prototypes)
        if (p.id == *id) return &p;
    return nullptr;
}
