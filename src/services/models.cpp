/*
 * Turns JSON objects into the app's value types and back. The fromJson() functions read each field
 * through small helpers that replace a missing or mistyped value instead of failing; only
 * User::fromJson() can refuse its input. Much of this rests on jsonTextForm(), which gives any
 * JSON value a text form, so a number sent where text is expected still reads as text. Writing
 * goes through OrderedJson, and the toJson() functions do not always write everything that was
 * read.
 */
#include "services/models.h"
#include "toolkit/json_number.h"

#include <QMetaType>
#include <QRegularExpression>
#include <QVariant>
#include <cmath>
#include <limits>

namespace {

// isDouble() is true for both kinds of number, so the type of the variant has to tell them apart.
bool _isIntegral(const QJsonValue& v) {
    // Qt keeps integers that the parser read without a fraction apart from doubles.
    return v.isDouble() && v.toVariant().typeId() != QMetaType::Double;
}

QString _numberText(const QJsonValue& v) {
    // Integers skip the double, so a large id such as 9007199254740993 keeps its last digit.
    if (_isIntegral(v)) return QString::number(v.toInteger());
    // Drops leading zeros from an exponent: "1e-07" becomes "1e-7", while "1e+10" has none and
    // stays.
    static const QRegularExpression exponent(QStringLiteral("e([+-])0+(\\d)"));
    return QString::fromLatin1(jsonNumberText(v.toDouble())).replace(exponent, QStringLiteral("e\\1\\2"));
}

// Accepts whole numbers only, with spaces around them allowed: " 42 " gives 42, while "12.5",
// empty text and values beyond 64 bits give nullopt.
std::optional<qint64> _parseDecimal(const QString& s) {
    bool ok = false;
    const qint64 n = s.trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

// Integer fields: integers as they are, other numbers truncated toward zero,
// anything else parsed from its text form, 0 when that fails.
qint64 _asInt(const QJsonValue& v) {
    if (v.isDouble()) return readJsonInteger(v).value_or(0);
    // Text is not truncated the way numbers are: the number 12.5 gives 12, but the string "12.5"
    // does not parse and gives 0.
    return _parseDecimal(jsonTextForm(v)).value_or(0);
}

// Clamps instead of casting: 3000000000 becomes 2147483647, where a bare cast would wrap to a
// negative number.
int _asInt32(const QJsonValue& v) {
    return int(std::clamp<qint64>(_asInt(v), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Anything but an array gives an empty list. Items are never skipped, so a null among them becomes
// the text "null" and positions stay the same.
QStringList _asStringList(const QJsonValue& v) {
    QStringList out;
    if (!v.isArray()) return out;
    for (const auto& item : v.toArray()) out.append(jsonTextForm(item));
    return out;
}

// An absent key reads as undefined and an explicit null as null; the text helpers treat both
// alike.
bool _isMissing(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

QString _text(const QJsonValue& v, const QString& fallback = {}) {
    return _isMissing(v) ? fallback : jsonTextForm(v);
}

// Keeps "not given" apart from an empty string, which comes back as a set value.
std::optional<QString> _textOrNull(const QJsonValue& v) {
    if (_isMissing(v)) return std::nullopt;
    return jsonTextForm(v);
}

// Ids keep the text form of null too ("null").
QString _idText(const QJsonValue& v) { return jsonTextForm(v.isUndefined() ? QJsonValue() : v); }

// Only a literal true counts; 1 and "true" read as false.
bool _flag(const QJsonValue& v) { return v.isBool() && v.toBool(); }

// Goes through the text form, so 5, "5" and "05" all give 5, while 5.5 and null give nullopt. A
// number outside the int range is dropped here, not clamped as in _asInt32(), since a clamped date
// part would mean nothing.
std::optional<int> _bdayPart(const QJsonValue& v) {
    const auto n = _parseDecimal(jsonTextForm(v.isUndefined() ? QJsonValue() : v));
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return std::nullopt;
    return int(*n);
}

OrderedJson _orNull(const std::optional<QString>& s) { return s ? OrderedJson(*s) : OrderedJson(); }

template <typename T>
OrderedJson _jsonList(const QList<T>& items) {
    OrderedJson out = OrderedJson::array();
    for (const auto& item : items) out.append(item.toJson());
    return out;
}

}  // namespace

// For reading values as text, not for producing JSON: strings inside arrays and objects get no
// quotes or escapes, so ["a", 1] becomes [a, 1]. Null and undefined both give "null".
QString jsonTextForm(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: return _numberText(v);
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: {
        QStringList parts;
        for (const auto& item : v.toArray()) parts.append(jsonTextForm(item));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QJsonValue::Object: {
        QStringList parts;
        const QJsonObject o = v.toObject();
        // QJsonObject walks its keys in sorted order, so {"b":1,"a":2} becomes {a: 2, b: 1}
        // whatever order it was sent in.
        for (auto it = o.begin(); it != o.end(); ++it) parts.append(it.key() + QStringLiteral(": ") + jsonTextForm(it.value()));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    default: return QStringLiteral("null");
    }
}

PostComment PostComment::fromJson(const QJsonObject& j) {
    PostComment c;
    // A missing id becomes the text "null", so an isEmpty() check does not detect it.
    c.id = _idText(j.value(u"id"));
    c.nick = _text(j.value(u"nick"));
    c.av = _textOrNull(j.value(u"av"));
    c.text = _text(j.value(u"text"));
    c.replyTo = _textOrNull(j.value(u"replyTo"));
    c.voice = _textOrNull(j.value(u"voice"));
    c.voiceDur = _asInt32(j.value(u"voiceDur"));
    c.imgs = _asStringList(j.value(u"imgs"));
    c.mine = _flag(j.value(u"mine"));
    c.bot = _flag(j.value(u"bot"));
    // Kept at 64 bits: a value like 1700000000000 is far beyond int and would be clamped by
    // _asInt32().
    c.ts = _asInt(j.value(u"ts"));
    return c;
}

Post Post::fromJson(const QJsonObject& j) {
    Post p;
    p.id = _idText(j.value(u"id"));
    p.anon = _flag(j.value(u"anon"));
    p.nick = _text(j.value(u"nick"));
    p.av = _textOrNull(j.value(u"av"));
    p.mine = _flag(j.value(u"mine"));
    p.text = _text(j.value(u"text"));
    p.likes = _asInt32(j.value(u"likes"));
    p.hugs = _asInt32(j.value(u"hugs"));
    p.voice = _textOrNull(j.value(u"voice"));
    p.voiceDur = _asInt32(j.value(u"voiceDur"));
    p.imgs = _asStringList(j.value(u"imgs"));
    p.liked = _flag(j.value(u"liked"));
    p.hugged = _flag(j.value(u"hugged"));
    // Read from its own field, not counted from the comments list, so the two may differ.
    p.nComments = _asInt32(j.value(u"nComments"));
    p.comments = listOf<PostComment>(j.value(u"comments"));
    p.ts = _asInt(j.value(u"ts"));
    return p;
}

// Fields left unset in changes keep their value. Nothing is derived: a caller that flips liked
// must also pass the new likes, and one that replaces comments must pass nComments.
Post Post::copyWith(const Changes& changes) const {
    Post p = *this;
    if (changes.comments) p.comments = *changes.comments;
    if (changes.liked) p.liked = *changes.liked;
    if (changes.likes) p.likes = *changes.likes;
    if (changes.nComments) p.nComments = *changes.nComments;
    return p;
}

InboxItem InboxItem::fromJson(const QJsonObject& j) {
    InboxItem i;
    i.id = _idText(j.value(u"id"));
    i.postId = _idText(j.value(u"postId"));
    i.type = _idText(j.value(u"type"));
    i.nick = _text(j.value(u"nick"));
    i.anon = _flag(j.value(u"anon"));
    i.text = _text(j.value(u"text"));
    i.postText = _text(j.value(u"postText"));
    i.ts = _asInt(j.value(u"ts"));
    i.unread = _flag(j.value(u"unread"));
    return i;
}

std::optional<User> User::fromJson(const QJsonValue& v) {
    // Null or any other non-object means no user, which callers can tell from a user whose fields
    // are empty.
    if (!v.isObject()) return std::nullopt;
    const QJsonObject j = v.toObject();
    User u;
    u.name = _text(j.value(u"name"));
    u.av = _textOrNull(j.value(u"av"));
    const QJsonValue bday = j.value(u"bday");
    if (bday.isObject()) {
        u.month = _bdayPart(bday.toObject().value(u"month"));
        u.day = _bdayPart(bday.toObject().value(u"day"));
    }
    const QJsonValue done = j.value(u"profileDone");
    // The reverse of _flag(): only a literal false means not done, so a missing, null or numeric
    // value counts as done.
    u.profileDone = !(done.isBool() && !done.toBool());
    const QJsonValue id = j.value(u"id");
    if (id.isString()) u.id = id.toString();
    else if (id.isDouble() && id.toDouble() >= 1) u.id = QString::number(qint64(id.toDouble()));
    return u;
}

OrderedJson User::toJson() const {
    OrderedJson bday;
    // The month decides: without it bday keeps its default value even if a day is set, while a
    // month without a day is still written.
    if (month) bday = OrderedJson::object({{"month", *month}, {"day", day ? OrderedJson(*day) : OrderedJson()}});
    OrderedJson out = OrderedJson::object({{"name", name}, {"av", _orNull(av)}, {"bday", bday}, {"profileDone", profileDone}});
    if (!id.isEmpty()) out.set(QStringLiteral("id"), id);
    return out;
}

BoardEntry BoardEntry::fromJson(const QJsonObject& j) {
    BoardEntry b;
    b.rank = _asInt32(j.value(u"rank"));
    b.name = _text(j.value(u"name"));
    b.av = _textOrNull(j.value(u"av"));
    b.score = _asInt32(j.value(u"score"));
    b.ts = _asInt(j.value(u"ts"));
    b.you = _flag(j.value(u"you"));
    return b;
}

CookIngredient CookIngredient::fromJson(const QJsonObject& j) {
    CookIngredient i;
    i.name = _text(j.value(u"name"));
    i.amount = _text(j.value(u"amount"));
    // The fallback covers only a missing or null group; an empty string stays empty.
    i.group = _text(j.value(u"group"), QStringLiteral("main"));
    return i;
}

OrderedJson CookIngredient::toJson() const {
    return OrderedJson::object({{"name", name}, {"amount", amount}, {"group", group}});
}

CookStep CookStep::fromJson(const QJsonObject& j) {
    CookStep s;
    s.text = _text(j.value(u"text"));
    s.img = _text(j.value(u"img"));
    s.timer = _asInt32(j.value(u"timer"));
    return s;
}

OrderedJson CookStep::toJson() const { return OrderedJson::object({{"text", text}, {"img", img}, {"timer", timer}}); }

CookDiary CookDiary::fromJson(const QJsonObject& j) {
    CookDiary d;
    d.id = _text(j.value(u"id"));
    d.date = _text(j.value(u"date"));
    d.tweaks = _text(j.value(u"tweaks"));
    d.rating = _asInt32(j.value(u"rating"));
    d.result = _text(j.value(u"result"));
    d.ts = _asInt(j.value(u"ts"));
    return d;
}

OrderedJson CookDiary::toJson() const {
    return OrderedJson::object(
        {{"id", id}, {"date", date}, {"tweaks", tweaks}, {"rating", rating}, {"result", result}, {"ts", ts}});
}

Recipe Recipe::fromJson(const QJsonObject& j) {
    Recipe r;
    // Unlike post ids, a missing id here becomes an empty string.
    r.id = _text(j.value(u"id"));
    r.name = _text(j.value(u"name"));
    r.emoji = _text(j.value(u"emoji"), QStringLiteral("🍳"));
    r.tags = _asStringList(j.value(u"tags"));
    r.cuisine = _text(j.value(u"cuisine"));
    r.dishType = _text(j.value(u"dishType"));
    r.cover = _text(j.value(u"cover"));
    r.prepMin = _asInt32(j.value(u"prepMin"));
    r.cookMin = _asInt32(j.value(u"cookMin"));
    r.calories = _asInt32(j.value(u"calories"));
    r.source = _text(j.value(u"source"));
    r.servings = _asInt32(j.value(u"servings"));
    r.ingredients = listOf<CookIngredient>(j.value(u"ingredients"));
    r.steps = listOf<CookStep>(j.value(u"steps"));
    r.note = _text(j.value(u"note"));
    r.diary = listOf<CookDiary>(j.value(u"diary"));
    // A recipe that does not state its visibility is read as private.
    r.visibility = _text(j.value(u"visibility"), QStringLiteral("private"));
    r.createdAt = _asInt(j.value(u"createdAt"));
    r.updatedAt = _asInt(j.value(u"updatedAt"));
    r.owner = _textOrNull(j.value(u"owner"));
    r.ownerAv = _textOrNull(j.value(u"ownerAv"));
    r.fromOwner = _text(j.value(u"fromOwner"));
    r.mine = _flag(j.value(u"mine"));
    return r;
}

// Leaves out updatedAt, owner, ownerAv and mine. A recipe written here and read back has updatedAt
// 0, no owner and mine false, so code that needs those must carry them over itself.
OrderedJson Recipe::toJson() const {
    return OrderedJson::object({
        {"id", id},
        {"name", name},
        {"emoji", emoji},
        {"tags", tags},
        {"cuisine", cuisine},
        {"dishType", dishType},
        {"cover", cover},
        {"prepMin", prepMin},
        {"cookMin", cookMin},
        {"calories", calories},
        {"source", source},
        {"servings", servings},
        {"ingredients", _jsonList(ingredients)},
        {"steps", _jsonList(steps)},
        {"note", note},
        {"diary", _jsonList(diary)},
        {"fromOwner", fromOwner},
        {"visibility", visibility},
        {"createdAt", createdAt},
    });
}

FridgeItem FridgeItem::fromJson(const QJsonObject& j) {
    FridgeItem f;
    f.id = _text(j.value(u"id"));
    f.name = _text(j.value(u"name"));
    // The quantity is text: a JSON number 2 is read as "2", and toJson() writes it back as a
    // string.
    f.qty = _text(j.value(u"qty"), QStringLiteral("1"));
    f.unit = _text(j.value(u"unit"), QStringLiteral("个"));
    f.buyDate = _text(j.value(u"buyDate"));
    f.expDate = _text(j.value(u"expDate"));
    return f;
}

OrderedJson FridgeItem::toJson() const {
    return OrderedJson::object(
        {{"id", id}, {"name", name}, {"qty", qty}, {"unit", unit}, {"buyDate", buyDate}, {"expDate", expDate}});
}

ShoppingItem ShoppingItem::fromJson(const QJsonObject& j) {
    ShoppingItem s;
    s.id = _text(j.value(u"id"));
    s.text = _text(j.value(u"text"));
    s.done = _flag(j.value(u"done"));
    return s;
}

OrderedJson ShoppingItem::toJson() const { return OrderedJson::object({{"id", id}, {"text", text}, {"done", done}}); }
