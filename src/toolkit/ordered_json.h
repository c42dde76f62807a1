#pragma once
// A JSON value that keeps object keys in insertion order.
// QJsonObject sorts its keys; request bodies, stored documents and model
// prompts have a fixed key order, so they are written with this instead.
// Parsing stays with QJsonDocument.

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <utility>
#include <variant>
#include <vector>

class OrderedJson {
public:
    using Array = std::vector<OrderedJson>;
    using Member = std::pair<QString, OrderedJson>;
    using Object = std::vector<Member>;

    OrderedJson() : m_v(std::monostate{}) {}
    OrderedJson(std::nullptr_t) : m_v(std::monostate{}) {}
    OrderedJson(bool b) : m_v(b) {}
    OrderedJson(int i) : m_v(qint64(i)) {}
    OrderedJson(unsigned i) : m_v(qint64(i)) {}
    OrderedJson(long i) : m_v(qint64(i)) {}
    OrderedJson(long long i) : m_v(qint64(i)) {}
    OrderedJson(double d) : m_v(d) {}
    OrderedJson(const QString& s) : m_v(s) {}
    OrderedJson(const char* s) : m_v(QString::fromUtf8(s)) {}
    OrderedJson(const QStringList& list);
    OrderedJson(Array a) : m_v(std::move(a)) {}

    static OrderedJson object(std::initializer_list<Member> members = {});
    static OrderedJson array(std::initializer_list<OrderedJson> items = {});
    // Converts a parsed value; object keys come out in Qt's sorted order.
    static OrderedJson fromJsonValue(const QJsonValue& v);

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isObject() const { return std::holds_alternative<Object>(m_v); }
    bool isArray() const { return std::holds_alternative<Array>(m_v); }

    // Object building: appends, or replaces the value of an existing key in place.
    OrderedJson& set(const QString& key, OrderedJson value);
    OrderedJson& insert(const QString& key, OrderedJson value) { return set(key, std::move(value)); }
    // Array building.
    OrderedJson& append(OrderedJson value);

    const Object& members() const;
    const Array& items() const;
    const OrderedJson* find(const QString& key) const;

    // The text when this is a string, else null.
    const QString* string() const { return std::get_if<QString>(&m_v); }
    // Calls f with the value as it is held (std::monostate for null, bool,
    // qint64, double, QString, Array or Object).
    template <typename F>
    decltype(auto) visit(F&& f) const {
        return std::visit(std::forward<F>(f), m_v);
    }

    // Compact UTF-8 text: no spaces, non-ASCII kept as is, keys in order.
    QByteArray toJson() const;
    // The same text appended to out.
    void appendJson(QByteArray& out) const { write(out); }
    QString toJsonString() const { return QString::fromUtf8(toJson()); }
    QJsonValue toJsonValue() const;

    bool operator==(const OrderedJson& o) const { return m_v == o.m_v; }

private:
    void write(QByteArray& out) const;
    std::variant<std::monostate, bool, qint64, double, QString, Array, Object> m_v;
};

// Formats a double the way the wire expects: shortest text that reads back
// to the same value; integral values keep a ".0" (1.0, not 1).
QByteArray jsonNumberText(double d);
// Escapes a string for JSON (quotes included).
void appendJsonString(QByteArray& out, const QString& s);
