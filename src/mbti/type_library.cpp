/*
 * Reads the type descriptions from a JSON resource and checks them strictly while building the
 * list. loadFromAssets() gets the bytes and parse() does the work, throwing MbtiDataError at the
 * first problem, so a caller gets a complete library or none. The text is read twice, once by Qt
 * for the values and once by JsonKeyOrder for the order of the keys, which QJsonObject does not
 * keep. Lookups afterwards are plain searches through the list.
 */
#include "mbti/type_library.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "mbti/json_key_order.h"
#include "utils/number_format.h"

namespace {

const QString kTypeLibraryAsset = QStringLiteral(":/assets/mbti/types.json");

[[noreturn]] void typeLibraryFail(const QString& what) {
    throw MbtiDataError(QStringLiteral("类型库格式错误：") + what);
}

// The where argument names the entry in the error message. An empty string passes; a missing key
// gives an undefined value, which fails the same test as a wrong type.
QString typeLibraryText(const QJsonObject& o, const char* key, const QString& where) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) typeLibraryFail(where + QStringLiteral(" 的 ") + QLatin1String(key) + QStringLiteral(" 缺失或不是文本"));
    return v.toString();
}

QStringList typeLibraryTexts(const QJsonObject& o, const char* key, const QString& where) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray()) typeLibraryFail(where + QStringLiteral(" 的 ") + QLatin1String(key) + QStringLiteral(" 缺失或不是数组"));
    QStringList out;
    // One item that is not text rejects the entire list, while an empty array is accepted.
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isString()) typeLibraryFail(where + QStringLiteral(" 的 ") + QLatin1String(key) + QStringLiteral(" 含有非文本项"));
        out.append(item.toString());
    }
    return out;
}

// A scene value in its text form: numbers as decimal text, other JSON as JSON.
QString sceneText(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers below 2^53 in size are printed as integers, so 3.0 becomes "3" and not a
        // form with a fraction or exponent. Larger values and fractions such as 2.5 go through
        // shortest().
        if (d == std::floor(d) && std::abs(d) < 9007199254740992.0) return QString::number(qint64(d));
        return NumberFormat::shortest(d);
    }
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default: return QStringLiteral("null");
    }
}

TypeContent typeFromJson(const QJsonObject& o, const JsonKeyOrder& order, qsizetype index) {
    // The code is read loosely first, just to label errors. An entry without a usable code is
    // named by its position counted from 1, so index 0 is reported as the first type.
    const QJsonValue codeValue = o.value(QLatin1String("code"));
    const QString where = codeValue.isString() ? QStringLiteral("类型 ") + codeValue.toString()
                                               : QStringLiteral("第 %1 个类型").arg(index + 1);
    TypeContent t;
    t.code = typeLibraryText(o, "code", where);
    t.name = typeLibraryText(o, "name", where);
    t.group = typeLibraryText(o, "group", where);
    t.tagline = typeLibraryText(o, "tagline", where);
    t.keywords = typeLibraryTexts(o, "keywords", where);
    t.strengths = typeLibraryTexts(o, "strengths", where);
    t.pitfalls = typeLibraryTexts(o, "pitfalls", where);
    const QJsonValue scenes = o.value(QLatin1String("scenes"));
    if (!scenes.isObject()) typeLibraryFail(where + QStringLiteral(" 的 scenes 缺失或不是对象"));
    const QJsonObject sceneObj = scenes.toObject();
    // QJsonObject returns its keys sorted, so the scanned order puts the scenes back in the order
    // of the file. That order carries through to anything that walks the list.
    for (const QString& key : order.member(QStringLiteral("scenes")).ordered(sceneObj.keys()))
        t.scenes.append({key, sceneText(sceneObj.value(key))});
    t.growth = typeLibraryTexts(o, "growth", where);
    t.stack = typeLibraryTexts(o, "stack", where);
    t.stackText = typeLibraryText(o, "stackText", where);
    return t;
}

}  // namespace

// An absent key gives nullopt, which differs from a scene whose text is empty.
std::optional<QString> TypeContent::scene(const QString& key) const {
    for (const auto& [k, text] : scenes)
        if (k == key) return text;
    return std::nullopt;
}

QCoro::Task<TypeLibrary> TypeLibrary::load() {
    // There is nothing to wait for here: the file is read and parsed on the calling thread, and an
    // error reaches the caller when it awaits the task.
    co_return loadFromAssets();
}

TypeLibrary TypeLibrary::loadFromAssets() {
    QFile f(kTypeLibraryAsset);
    if (!f.open(QIODevice::ReadOnly)) throw MbtiDataError(QStringLiteral("找不到类型库文件 ") + kTypeLibraryAsset);
    return parse(f.readAll());
}

TypeLibrary TypeLibrary::parse(const QByteArray& text) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError) typeLibraryFail(QStringLiteral("JSON 无法解析（") + err.errorString() + QStringLiteral("）"));
    if (!doc.isObject()) typeLibraryFail(QStringLiteral("顶层不是对象"));
    const QJsonObject root = doc.object();
    // Scanned after the parse has succeeded, so the scanner sees well-formed JSON with an object
    // at the top.
    const JsonKeyOrder order = JsonKeyOrder::scan(text);

    const QJsonValue groups = root.value(QLatin1String("groups"));
    if (!groups.isObject()) typeLibraryFail(QStringLiteral("groups 缺失或不是对象"));
    const QJsonObject groupObj = groups.toObject();
    // The groups are checked for a name and a description but not stored; a group lacking either
    // still makes the load fail.
    for (auto it = groupObj.begin(); it != groupObj.end(); ++it) {
        if (!it.value().isObject()) typeLibraryFail(QStringLiteral("分组 ") + it.key() + QStringLiteral(" 不是对象"));
        const QString where = QStringLiteral("分组 ") + it.key();
        typeLibraryText(it.value().toObject(), "name", where);
        typeLibraryText(it.value().toObject(), "desc", where);
    }

    const QJsonValue types = root.value(QLatin1String("types"));
    if (!types.isArray()) typeLibraryFail(QStringLiteral("types 缺失或不是数组"));
    const QJsonArray arr = types.toArray();
    const JsonKeyOrder& typesOrder = order.member(QStringLiteral("types"));
    TypeLibrary lib;
    for (qsizetype i = 0; i < arr.size(); ++i) {
        if (!arr.at(i).isObject()) typeLibraryFail(QStringLiteral("types 含有非对象项"));
        // typesOrder is addressed by the same index as the array, so an entry gets the key order
        // of its own text.
        TypeContent t = typeFromJson(arr.at(i).toObject(), typesOrder.at(i), i);
        // A repeated code overwrites the earlier entry in its place. With codes A, B, A the list
        // is A, B, and A holds the third entry's content. Codes therefore stay unique, which
        // byCode() relies on when it returns the first match.
        auto same = std::find_if(lib.m_types.begin(), lib.m_types.end(),
                                 [&](const TypeContent& x) { return x.code == t.code; });
        if (same != lib.m_types.end()) *same = std::move(t);
        else lib.m_types.append(std::move(t));
    }
    return lib;
}

// The comparison is exact, including case, and the result is a copy that does not depend on the
// library's lifetime.
std::optional<TypeContent> TypeLibrary::byCode(const QString& code) const {
    for (const TypeContent& t : m_types)
        if (t.code == code) return t;
    return std::nullopt;
}
