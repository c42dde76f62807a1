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
#include <memory>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

class OrderedJson {
public:
    using Array = std::vector<OrderedJson>;
    using Member = std::pair<QString, OrderedJson>;
    using Object = std::vector<Member>;
    // A value held as the text it writes (see written()).
    struct Written;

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
    // The value held as its text with its hash (SimdJson::hashOf of the
    // value): writing it copies the text, hashing it reads the hash, its
    // "id" member is at hand; anything else reads the text once, in order.
    // Records keep theirs between writes (toolkit/written_record.h).
    static OrderedJson written(const OrderedJson& value, quint64 hash);
    // The same of an object a record wrote as text itself: `text` must be
    // what writing its tree gives, `hash` that tree's hash and `id` its text id.
    static OrderedJson writtenObject(QByteArray text, quint64 hash, const QString& id);
    // Null for a value held as a tree.
    const Written* writtenForm() const;

    bool isNull() const;
    bool isObject() const;
    bool isArray() const;

    // Object building: appends, or replaces the value of an existing key in place.
    OrderedJson& set(const QString& key, OrderedJson value);
    OrderedJson& insert(const QString& key, OrderedJson value) { return set(key, std::move(value)); }
    // Array building.
    OrderedJson& append(OrderedJson value);

    const Object& members() const;
    const Array& items() const;
    const OrderedJson* find(const QString& key) const;

    // The text when this is a string, else null.
    const QString* string() const;
    // Calls f with the value as it is held (std::monostate for null, bool,
    // qint64, double, QString, Array or Object; a written value as its tree).
    template <typename F>
    decltype(auto) visit(F&& f) const {
        const Value& v = tree().m_v;
        switch (v.index()) {
        case 1: return f(*std::get_if<1>(&v));
        case 2: return f(*std::get_if<2>(&v));
        case 3: return f(*std::get_if<3>(&v));
        case 4: return f(*std::get_if<4>(&v));
        case 5: return f(*std::get_if<5>(&v));
        case 6: return f(*std::get_if<6>(&v));
        default: return f(*std::get_if<0>(&v));
        }
    }

    // Compact UTF-8 text: no spaces, non-ASCII kept as is, keys in order.
    QByteArray toJson() const;
    // The same text appended to out.
    void appendJson(QByteArray& out) const { write(out); }
    QString toJsonString() const { return QString::fromUtf8(toJson()); }
    QJsonValue toJsonValue() const;
    // The same value, made of `like`'s parts wherever they are that very
    // value (kind of number included): a document written again after a
    // reading takes the Qt values it was read from instead of making each anew.
    QJsonValue toJsonValue(const QJsonValue& like) const;
    // Whether `like` is exactly what toJsonValue() makes (false for a written value).
    bool sameAs(const QJsonValue& like) const;

    bool operator==(const OrderedJson& o) const;

private:
    using Value = std::variant<std::monostate, bool, qint64, double, QString, Array, Object, std::shared_ptr<const Written>>;
    void write(QByteArray& out) const;
    QJsonValue toJsonValue(const QJsonValue& like, bool& same) const;
    // This value, or a written one's tree.
    const OrderedJson& tree() const;
    // A written value made a tree of its own, before a change.
    void own();
    Value m_v;
};

struct OrderedJson::Written {
    QByteArray text;
    quint64 hash = 0;
    // The value's "id" member when it is an object with a text id (else null).
    OrderedJson id;
    enum class Kind { other, null, object, array } kind = Kind::other;
    // The value read back from the text, on first use.
    const OrderedJson& tree() const;

private:
    mutable std::once_flag m_once;
    mutable std::unique_ptr<OrderedJson> m_tree;
};

// Formats a double the way the wire expects: shortest text that reads back
// to the same value; integral values keep a ".0" (1.0, not 1).
QByteArray jsonNumberText(double d);
// Escapes a string for JSON (quotes included).
void appendJsonString(QByteArray& out, const QString& s);
