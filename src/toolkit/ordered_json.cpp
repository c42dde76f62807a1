/*
 * Holds JSON values whose members keep their order, writes them as compact UTF-8 and converts them
 * to and from Qt's values. A value is either a tree or a shared written form: finished text with
 * its kind, a hash and sometimes an id. Writing copies that text as it stands; it is parsed when
 * the contents are asked for, and own() turns it back into a tree before a change. Converting with
 * an earlier Qt value at hand reuses the parts that are still the same.
 */
#include "toolkit/ordered_json.h"
#include "toolkit/simd_json.h"
#include "toolkit/parallel_runs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <simdjson.h>

OrderedJson::OrderedJson(const QStringList& list) : m_v(Array{}) {
    auto& a = std::get<Array>(m_v);
    a.reserve(list.size());
    for (const auto& s : list) a.emplace_back(s);
}

OrderedJson OrderedJson::object(std::initializer_list<Member> members) {
    OrderedJson j;
    // Members are taken as given, so a name listed twice stays twice, unlike with set().
    j.m_v = Object(members);
    return j;
}

OrderedJson OrderedJson::array(std::initializer_list<OrderedJson> items) {
    OrderedJson j;
    j.m_v = Array(items);
    return j;
}

OrderedJson OrderedJson::fromJsonValue(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Bool: return OrderedJson(v.toBool());
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers below 2^53 that Qt holds as integers become qint64, since a double is
        // exact that far. The type check keeps the two kinds of number apart: a 7 held as an
        // integer is written 7, one held as a double 7.0.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9007199254740992.0 && v.toVariant().typeId() != QMetaType::Double)
            return OrderedJson(qint64(d));
        return OrderedJson(d);
    }
    case QJsonValue::String: return OrderedJson(v.toString());
    case QJsonValue::Array: {
        OrderedJson j = array();
        for (const auto& item : v.toArray()) j.append(fromJsonValue(item));
        return j;
    }
    case QJsonValue::Object: {
        OrderedJson j = object();
        const auto o = v.toObject();
        // QJsonObject walks its keys in sorted order, so that is the order the members get here.
        for (auto it = o.begin(); it != o.end(); ++it) j.set(it.key(), fromJsonValue(it.value()));
        return j;
    }
    // Null and undefined both become null.
    default: return OrderedJson();
    }
}

OrderedJson& OrderedJson::set(const QString& key, OrderedJson value) {
    // A written form is shared and read-only, so it becomes a tree of this value's own first. An
    // existing name keeps its place and gets the new value; a new one goes to the end. A value
    // that was not an object loses its old content.
    own();
    if (!std::holds_alternative<Object>(m_v)) m_v = Object{};
    auto& o = std::get<Object>(m_v);
    for (auto& m : o) {
        if (m.first == key) {
            m.second = std::move(value);
            return *this;
        }
    }
    o.emplace_back(key, std::move(value));
    return *this;
}

OrderedJson& OrderedJson::append(OrderedJson value) {
    // As in set(), a written form becomes an own tree first, and anything but an array is replaced
    // by an empty one.
    own();
    if (!std::holds_alternative<Array>(m_v)) m_v = Array{};
    std::get<Array>(m_v).push_back(std::move(value));
    return *this;
}

const OrderedJson::Object& OrderedJson::members() const {
    // Anything but an object yields this shared empty list, so callers can loop without asking for
    // the type first.
    static const Object empty;
    const Object* o = std::get_if<Object>(&tree().m_v);
    return o ? *o : empty;
}

const OrderedJson::Array& OrderedJson::items() const {
    static const Array empty;
    const Array* a = std::get_if<Array>(&tree().m_v);
    return a ? *a : empty;
}

const OrderedJson* OrderedJson::find(const QString& key) const {
    // A written record's id is at hand without reading its text.
    if (const Written* w = writtenForm(); w && w->kind == Written::Kind::object && !w->id.isNull() && key == QLatin1String("id"))
        return &w->id;
    for (const auto& m : members())
        if (m.first == key) return &m.second;
    // The pointers returned above point into this value or its written form, so they must not be
    // kept beyond it or past a change to it.
    return nullptr;
}

const OrderedJson::Written* OrderedJson::writtenForm() const {
    const auto* w = std::get_if<std::shared_ptr<const Written>>(&m_v);
    return w ? w->get() : nullptr;
}

const OrderedJson& OrderedJson::tree() const {
    const Written* w = writtenForm();
    return w ? w->tree() : *this;
}

void OrderedJson::own() {
    if (const Written* w = writtenForm()) {
        // Copied into a local first: assigning m_v may release the last owner of the written form,
        // and with it the tree being copied.
        Value v = w->tree().m_v;
        m_v = std::move(v);
    }
}

bool OrderedJson::isNull() const {
    if (const Written* w = writtenForm()) return w->kind == Written::Kind::null;
    return std::holds_alternative<std::monostate>(m_v);
}

bool OrderedJson::isObject() const {
    if (const Written* w = writtenForm()) return w->kind == Written::Kind::object;
    return std::holds_alternative<Object>(m_v);
}

bool OrderedJson::isArray() const {
    if (const Written* w = writtenForm()) return w->kind == Written::Kind::array;
    return std::holds_alternative<Array>(m_v);
}

const QString* OrderedJson::string() const {
    // Kind other covers strings, numbers and booleans, so the text has to be parsed to tell them
    // apart; for the other kinds the answer is known without that.
    if (const Written* w = writtenForm()) return w->kind == Written::Kind::other ? std::get_if<QString>(&w->tree().m_v) : nullptr;
    return std::get_if<QString>(&m_v);
}

bool OrderedJson::operator==(const OrderedJson& o) const {
    const Written* a = writtenForm();
    const Written* b = o.writtenForm();
    // Equal text settles it without parsing. Different text does not prove a difference, so the
    // trees then decide; there the integer 1 and the double 1.0 are unequal, being different
    // alternatives of the variant.
    if (a && b && (a == b || a->text == b->text)) return true;
    return tree().m_v == o.tree().m_v;
}

OrderedJson OrderedJson::written(const OrderedJson& value, quint64 hash) {
    // A value already written comes back as it is, with the hash it has; the one passed in is
    // ignored.
    if (value.writtenForm()) return value;
    auto w = std::make_shared<Written>();
    w->text = value.toJson();
    w->hash = hash;
    w->kind = value.isNull() ? Written::Kind::null : value.isObject() ? Written::Kind::object : value.isArray() ? Written::Kind::array
                                                                                                                : Written::Kind::other;
    // Only a string id is kept at hand. With an id of 7, find() goes through the parsed members
    // instead.
    if (const OrderedJson* id = value.isObject() ? value.find(QStringLiteral("id")) : nullptr; id && id->string()) w->id = *id;
    OrderedJson out;
    out.m_v = std::shared_ptr<const Written>(std::move(w));
    return out;
}

OrderedJson OrderedJson::writtenObject(QByteArray text, quint64 hash, const QString& id) {
    // The caller must pass the text of one whole object whose "id" is the id given, because
    // isObject() and find() answer from these fields without reading the text.
    auto w = std::make_shared<Written>();
    w->text = std::move(text);
    w->hash = hash;
    w->kind = Written::Kind::object;
    w->id = OrderedJson(id);
    OrderedJson out;
    out.m_v = std::shared_ptr<const Written>(std::move(w));
    return out;
}

namespace {

// A value read back from the text this writer made, members in their order.
OrderedJson orderedJsonOf(simdjson::dom::element e) {
    switch (e.type()) {
    case simdjson::dom::element_type::OBJECT: {
        // set() gives a repeated name its last value at its first position.
        OrderedJson o = OrderedJson::object();
        for (auto [key, value] : simdjson::dom::object(e))
            o.set(QString::fromUtf8(key.data(), qsizetype(key.size())), orderedJsonOf(value));
        return o;
    }
    case simdjson::dom::element_type::ARRAY: {
        OrderedJson a = OrderedJson::array();
        for (simdjson::dom::element item : simdjson::dom::array(e)) a.append(orderedJsonOf(item));
        return a;
    }
    case simdjson::dom::element_type::STRING: {
        const std::string_view text(e);
        return OrderedJson(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    case simdjson::dom::element_type::INT64: return OrderedJson(qint64(int64_t(e)));
    // simdjson reports this type only for integers too large for int64, so a double is the nearest
    // fit, and the lowest digits may be lost.
    case simdjson::dom::element_type::UINT64: return OrderedJson(double(uint64_t(e)));
    case simdjson::dom::element_type::DOUBLE: return OrderedJson(double(e));
    case simdjson::dom::element_type::BOOL: return OrderedJson(bool(e));
    case simdjson::dom::element_type::NULL_VALUE: return OrderedJson();
    }
    return OrderedJson();
}

}  // namespace

const OrderedJson& OrderedJson::Written::tree() const {
    // Copies of a written value share this object, perhaps across threads. The first caller parses
    // while the others wait, and m_tree is not replaced afterwards, so the reference returned
    // lasts as long as the written form.
    std::call_once(m_once, [this] {
        // The parsed elements point into this parser's buffers, so everything is copied into the
        // tree before it goes out of scope.
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        // The text is this writer's own; anything simdjson refuses goes through Qt.
        if (!parser.parse(text.constData(), size_t(text.size())).get(root))
            m_tree = std::make_unique<OrderedJson>(orderedJsonOf(root));
        else
            m_tree = std::make_unique<OrderedJson>(fromJsonValue(QJsonDocument::fromJson('[' + text + ']').array().at(0)));
    });
    return *m_tree;
}

QByteArray jsonNumberText(double d) {
    if (!std::isfinite(d)) return "null";  // JSON has no NaN or infinity
    char buf[64];
    // Without a precision to_chars gives the shortest text that reads back as the same double.
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    QByteArray s(buf, int(res.ptr - buf));
    // The added ".0" makes a whole double read back as a double: 3 is written 3.0, while 1e+30
    // stays as it is.
    if (!s.contains('.') && !s.contains('e') && !s.contains("inf") && !s.contains("nan")) s += ".0";
    return s;
}

namespace {

// Appends UTF-8 text with JSON's escapes, plain runs in one piece.
void orderedJsonEscaped(QByteArray& out, const char* text, qsizetype size) {
    // Start of the plain text not yet copied. For a"b the quote at 1 flushes a and moves this to
    // 2; the escape follows, and the last append adds b.
    qsizetype run = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        const auto uc = static_cast<unsigned char>(c);
        // The unsigned copy matters: bytes of multi-byte characters are 0x80 and up, and as a
        // signed char they would be negative and look like control characters.
        if (uc >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", uc);
            out += esc;
        }
        }
    }
    out.append(text + run, size - run);
}

}  // namespace

void appendJsonString(QByteArray& out, const QString& s) {
    out += '"';
    const QChar* chars = s.constData();
    const qsizetype size = s.size();
    // Plain ASCII (ids, names of kinds) needs no conversion of its own.
    char ascii[256];
    qsizetype i = 0;
    for (; i < size; ++i)
        if (chars[i].unicode() >= 0x80) break;
    if (i == size) {
        // ASCII can be cut anywhere, as each character is one byte: 600 characters go out as 256,
        // 256 and 88.
        for (qsizetype at = 0; at < size; at += qsizetype(sizeof ascii)) {
            const qsizetype n = std::min<qsizetype>(size - at, qsizetype(sizeof ascii));
            for (qsizetype k = 0; k < n; ++k) ascii[k] = char(chars[at + k].unicode());
            orderedJsonEscaped(out, ascii, n);
        }
    } else {
        // UTF-8 as QString::toUtf8 makes it (a lone surrogate becomes '?'), a piece at a time.
        char utf8[1024];
        qsizetype used = 0;
        for (qsizetype k = 0; k < size; ++k) {
            // One step adds at most four bytes, so the buffer is emptied once fewer than four are
            // free: at 1020 used a character still fits, at 1021 not. Emptying it here, between
            // characters, also keeps a multi-byte sequence in one piece.
            if (used > qsizetype(sizeof utf8) - 4) {
                orderedJsonEscaped(out, utf8, used);
                used = 0;
            }
            const char16_t c = chars[k].unicode();
            if (c < 0x80) {
                utf8[used++] = char(c);
            } else if (c < 0x800) {
                // U+00E9 becomes the bytes c3 a9: the upper bits go in the lead byte, the lower
                // six in the next.
                utf8[used++] = char(0xc0 | (c >> 6));
                utf8[used++] = char(0x80 | (c & 0x3f));
            } else if (!QChar::isSurrogate(c)) {
                utf8[used++] = char(0xe0 | (c >> 12));
                utf8[used++] = char(0x80 | ((c >> 6) & 0x3f));
                utf8[used++] = char(0x80 | (c & 0x3f));
            } else if (QChar::isHighSurrogate(c) && k + 1 < size && chars[k + 1].isLowSurrogate()) {
                // The ++k takes the second half of the pair too, so the loop does not meet it
                // again as a lone surrogate. The pair d83d de00 is U+1F600 and gives f0 9f 98 80.
                const char32_t u = QChar::surrogateToUcs4(c, chars[++k].unicode());
                utf8[used++] = char(0xf0 | (u >> 18));
                utf8[used++] = char(0x80 | ((u >> 12) & 0x3f));
                utf8[used++] = char(0x80 | ((u >> 6) & 0x3f));
                utf8[used++] = char(0x80 | (u & 0x3f));
            } else {
                utf8[used++] = '?';
            }
        }
        orderedJsonEscaped(out, utf8, used);
    }
    out += '"';
}

void OrderedJson::write(QByteArray& out) const {
    std::visit([&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // A written part nested in a larger document is pasted in without being parsed.
        if constexpr (std::is_same_v<T, std::shared_ptr<const Written>>) out += v->text;
        else if constexpr (std::is_same_v<T, std::monostate>) out += "null";
        else if constexpr (std::is_same_v<T, bool>) out += v ? "true" : "false";
        else if constexpr (std::is_same_v<T, qint64>) {
            // The longest qint64 has 19 digits and a sign, so 24 characters are enough.
            char digits[24];
            const auto res = std::to_chars(digits, digits + sizeof digits, v);
            out.append(digits, res.ptr - digits);
        }
        else if constexpr (std::is_same_v<T, double>) out += jsonNumberText(v);
        else if constexpr (std::is_same_v<T, QString>) appendJsonString(out, v);
        else if constexpr (std::is_same_v<T, Array>) {
            out += '[';
            bool first = true;
            for (const auto& item : v) {
                if (!first) out += ',';
                first = false;
                item.write(out);
            }
            out += ']';
        } else {
            out += '{';
            bool first = true;
            for (const auto& m : v) {
                if (!first) out += ',';
                first = false;
                appendJsonString(out, m.first);
                out += ':';
                m.second.write(out);
            }
            out += '}';
        }
    }, m_v);
}

QByteArray OrderedJson::toJson() const {
    if (const Written* w = writtenForm()) return w->text;
    QByteArray out;
    write(out);
    return out;
}

QJsonValue OrderedJson::toJsonValue() const {
    // Read from the text without keeping a tree: a document of written
    // records made a Qt value would otherwise hold every record twice.
    if (const Written* w = writtenForm()) {
        // Kept per thread so that its buffers are reused from one record to the next. Each parse
        // overwrites the last result, so root must not outlive this call.
        thread_local simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (!parser.parse(w->text.constData(), size_t(w->text.size())).get(root)) {
            // The converter may decline a document by throwing; Qt's own parser then reads the
            // same text below.
            try {
                return SimdJson::qtValueOf(root);
            } catch (const SimdJson::Declined&) {
            }
        }
        // QJsonDocument takes only an array or an object at the top, so a bare 5 is read as [5]
        // and taken out again.
        return QJsonDocument::fromJson('[' + w->text + ']').array().at(0);
    }
    return std::visit([](const auto& v) -> QJsonValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::shared_ptr<const Written>>) return QJsonValue();
        else if constexpr (std::is_same_v<T, std::monostate>) return QJsonValue(QJsonValue::Null);
        else if constexpr (std::is_same_v<T, bool>) return QJsonValue(v);
        else if constexpr (std::is_same_v<T, qint64>) return QJsonValue(v);
        else if constexpr (std::is_same_v<T, double>) return QJsonValue(v);
        else if constexpr (std::is_same_v<T, QString>) return QJsonValue(v);
        else if constexpr (std::is_same_v<T, Array>) {
            QJsonArray a;
            for (const auto& item : v) a.append(item.toJsonValue());
            return a;
        } else {
            QJsonObject o;
            // QJsonObject sorts by name and keeps one value for each, so member order is lost here
            // and the last of a repeated name wins.
            for (const auto& m : v) o.insert(m.first, m.second.toJsonValue());
            return o;
        }
    }, m_v);
}

namespace {

// Whether `like` is exactly the number QJsonValue makes of v: it keeps an
// integral double as an integer, and one held either way writes alike only
// when it is held alike.
template <typename Number>
bool orderedJsonSameNumber(const QJsonValue& like, Number v) {
    if (!like.isDouble()) return false;
    // Building a Qt value from v applies Qt's own choice of how to hold it. Equality alone would
    // accept an integer and a double of the same size, so the held types are compared as well.
    const QJsonValue made(v);
    return like == made && like.toVariant().typeId() == made.toVariant().typeId();
}

// Items a run of a comparison side by side takes at least.
constexpr qsizetype kOrderedJsonSamePerRun = 320;

// Two members under one name: Qt keeps the last, so the value is not like's.
bool orderedJsonRepeatsKey(const OrderedJson::Object& o) {
    for (size_t i = 1; i < o.size(); ++i)
        for (size_t k = 0; k < i; ++k)
            if (o[k].first == o[i].first) return true;
    return false;
}

}  // namespace

bool OrderedJson::sameAs(const QJsonValue& like) const {
    // A written form is never reported as the same, which spares parsing its text; callers then
    // convert it instead of reusing like.
    if (writtenForm()) return false;
    return std::visit([&like](const auto& v) -> bool {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::shared_ptr<const Written>>) return false;
        else if constexpr (std::is_same_v<T, std::monostate>) return like.isNull();
        else if constexpr (std::is_same_v<T, bool>) return like.isBool() && like.toBool() == v;
        else if constexpr (std::is_same_v<T, qint64>) return orderedJsonSameNumber(like, v);
        else if constexpr (std::is_same_v<T, double>) return orderedJsonSameNumber(like, v);
        else if constexpr (std::is_same_v<T, QString>) return like.isString() && like.toString() == v;
        else if constexpr (std::is_same_v<T, Array>) {
            if (!like.isArray()) return false;
            const QJsonArray la = like.toArray();
            // Equal sizes also keep each index below within both arrays.
            if (la.size() != qsizetype(v.size())) return false;
            for (qsizetype i = 0; i < la.size(); ++i)
                if (!v[size_t(i)].sameAs(la.at(i))) return false;
            return true;
        } else {
            if (!like.isObject()) return false;
            const QJsonObject lo = like.toObject();
            if (lo.size() != qsizetype(v.size())) return false;
            // Like's members in its order, each found among these by name (a
            // look-up in like costs several comparisons), first where the last
            // object had it: records of one kind hold their names alike. Every
            // one of like's names found makes each of these names once.
            thread_local std::vector<size_t> placeOf;
            // The table only grows and keeps places from earlier objects. They are mere hints:
            // each is checked against the size and the name before it is used.
            if (placeOf.size() < v.size()) placeOf.resize(v.size(), 0);
            qsizetype k = 0;
            for (auto it = lo.constBegin(); it != lo.constEnd(); ++it, ++k) {
                const QString key = it.key();
                // Copied out, not held by reference: the nested sameAs() below uses the same table
                // and may make it reallocate.
                size_t at = placeOf[size_t(k)];
                if (at >= v.size() || v[at].first != key) {
                    at = 0;
                    while (at < v.size() && v[at].first != key) ++at;
                    if (at == v.size()) return false;
                    // Remembered for the next object: if like's first name sits third here, the
                    // next record of that kind is tried at index 2 straight away.
                    placeOf[size_t(k)] = at;
                }
                if (!v[at].second.sameAs(QJsonValue(*it))) return false;
            }
            return true;
        }
    }, m_v);
}

QJsonValue OrderedJson::toJsonValue(const QJsonValue& like) const {
    bool same = false;
    return toJsonValue(like, same);
}

QJsonValue OrderedJson::toJsonValue(const QJsonValue& like, bool& same) const {
    // True on return means that the result is like itself. An object needs this from each member
    // before it can return its own like whole, without building a new one.
    same = false;
    // A written form holds neither alternative, so it falls through to the last lines and is
    // converted from its text.
    if (const Array* v = std::get_if<Array>(&m_v)) {
        if (!like.isArray()) return toJsonValue();
        const QJsonArray la = like.toArray();
        // Many items each against the one at its place first, side by side:
        // a list written as it was read is like itself.
        if (la.size() == qsizetype(v->size()) && la.size() >= 2 * kOrderedJsonSamePerRun) {
            // Only a signal to stop early, so relaxed access is enough inside the runs. Lists
            // under 640 items skip this, and a list with a difference goes on to the walk below
            // from its first item.
            std::atomic<bool> differs{false};
            ParallelRuns::forRuns(la.size(), kOrderedJsonSamePerRun, [&](int, qsizetype from, qsizetype to) {
                for (qsizetype i = from; i < to && !differs.load(std::memory_order_relaxed); ++i)
                    if (!(*v)[size_t(i)].sameAs(la.at(i))) differs.store(true, std::memory_order_relaxed);
            });
            if (!differs.load()) {
                same = true;
                return like;
            }
        }
        std::vector<QJsonValue> items;
        items.reserve(v->size());
        bool all = qsizetype(v->size()) == la.size();
        // The place in like expected to match next. With like [a, b, c] and this [a, c], a matches
        // at 0; c fails against b at 1 but matches at 2, so the place moves on to 3. If b was
        // changed instead, the place stays at 1 and c is again found one further on.
        qsizetype at = 0;
        for (const OrderedJson& item : *v) {
            if (at < la.size() && item.sameAs(la.at(at))) {
                items.push_back(la.at(at++));
                continue;
            }
            all = false;
            // An item like has and this has not (one a reading skipped); a
            // changed or new item leaves the place to the next.
            if (at + 1 < la.size() && item.sameAs(la.at(at + 1))) {
                items.push_back(la.at(at + 1));
                at += 2;
                continue;
            }
            // A changed item is converted as a whole; its unchanged parts are not looked for in
            // like.
            items.push_back(item.toJsonValue());
        }
        if (all) {
            same = true;
            return like;
        }
        QJsonArray a;
        for (QJsonValue& item : items) a.append(std::move(item));
        return a;
    }
    if (const Object* v = std::get_if<Object>(&m_v)) {
        if (!like.isObject()) return toJsonValue();
        const QJsonObject lo = like.toObject();
        std::vector<QJsonValue> values;
        values.reserve(v->size());
        bool all = qsizetype(v->size()) == lo.size();
        for (const auto& m : *v) {
            const auto it = lo.constFind(m.first);
            bool s = false;
            // Members are matched by name and compared in depth, so a change in one nested object
            // leaves its unchanged neighbours reused from like. A name like lacks is simply
            // converted.
            values.push_back(it != lo.constEnd() ? m.second.toJsonValue(QJsonValue(*it), s) : m.second.toJsonValue());
            all = all && s;
        }
        // Size and members can agree by mistake when a name repeats: a, a against like's a, b has
        // two members on both sides, and each a is found. The check is quadratic, so it comes
        // last, when all else matched.
        if (all && !orderedJsonRepeatsKey(*v)) {
            same = true;
            return like;
        }
        QJsonObject o;
        for (size_t i = 0; i < v->size(); ++i) o.insert((*v)[i].first, std::move(values[i]));
        return o;
    }
    // Only plain values and written forms get here. A written form counts as different, so it is
    // always converted.
    same = sameAs(like);
    return same ? like : toJsonValue();
}
