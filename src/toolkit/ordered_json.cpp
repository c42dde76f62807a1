#include "toolkit/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>

OrderedJson::OrderedJson(const QStringList& list) : m_v(Array{}) {
    auto& a = std::get<Array>(m_v);
    a.reserve(list.size());
    for (const auto& s : list) a.emplace_back(s);
}

OrderedJson OrderedJson::object(std::initializer_list<Member> members) {
    OrderedJson j;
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
        for (auto it = o.begin(); it != o.end(); ++it) j.set(it.key(), fromJsonValue(it.value()));
        return j;
    }
    default: return OrderedJson();
    }
}

OrderedJson& OrderedJson::set(const QString& key, OrderedJson value) {
    if (!isObject()) m_v = Object{};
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
    if (!isArray()) m_v = Array{};
    std::get<Array>(m_v).push_back(std::move(value));
    return *this;
}

const OrderedJson::Object& OrderedJson::members() const {
    static const Object empty;
    return isObject() ? std::get<Object>(m_v) : empty;
}

const OrderedJson::Array& OrderedJson::items() const {
    static const Array empty;
    return isArray() ? std::get<Array>(m_v) : empty;
}

const OrderedJson* OrderedJson::find(const QString& key) const {
    for (const auto& m : members())
        if (m.first == key) return &m.second;
    return nullptr;
}

QByteArray jsonNumberText(double d) {
    if (!std::isfinite(d)) return "null";  // JSON has no NaN or infinity
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    QByteArray s(buf, int(res.ptr - buf));
    if (!s.contains('.') && !s.contains('e') && !s.contains("inf") && !s.contains("nan")) s += ".0";
    return s;
}

namespace {

// Appends UTF-8 text with JSON's escapes, plain runs in one piece.
void orderedJsonEscaped(QByteArray& out, const char* text, qsizetype size) {
    qsizetype run = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        const auto uc = static_cast<unsigned char>(c);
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
            if (used > qsizetype(sizeof utf8) - 4) {
                orderedJsonEscaped(out, utf8, used);
                used = 0;
            }
            const char16_t c = chars[k].unicode();
            if (c < 0x80) {
                utf8[used++] = char(c);
            } else if (c < 0x800) {
                utf8[used++] = char(0xc0 | (c >> 6));
                utf8[used++] = char(0x80 | (c & 0x3f));
            } else if (!QChar::isSurrogate(c)) {
                utf8[used++] = char(0xe0 | (c >> 12));
                utf8[used++] = char(0x80 | ((c >> 6) & 0x3f));
                utf8[used++] = char(0x80 | (c & 0x3f));
            } else if (QChar::isHighSurrogate(c) && k + 1 < size && chars[k + 1].isLowSurrogate()) {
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
        if constexpr (std::is_same_v<T, std::monostate>) out += "null";
        else if constexpr (std::is_same_v<T, bool>) out += v ? "true" : "false";
        else if constexpr (std::is_same_v<T, qint64>) {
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
    QByteArray out;
    write(out);
    return out;
}

QJsonValue OrderedJson::toJsonValue() const {
    return std::visit([](const auto& v) -> QJsonValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return QJsonValue(QJsonValue::Null);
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
            for (const auto& m : v) o.insert(m.first, m.second.toJsonValue());
            return o;
        }
    }, m_v);
}
