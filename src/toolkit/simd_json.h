#pragma once
// simdjson's tree read as Qt's parser reads it, and a hash of a value that
// equal values share (object members in any order, numbers as doubles, as
// QJsonValue compares them), so large stored and synced documents can be
// compared record by record without building Qt's JSON tree for each.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class OrderedJson;

namespace simdjson::dom {
class element;
class parser;
}

namespace SimdJson {

// A parser taken from those kept between uses, given back when this goes.
// A parser's memory for a large document (several times the text, touched
// page by page) costs its first use about as much as the parse itself: a
// sync that reads a reply of 20 MB every pull reuses it. Each parse starts
// the parser's document anew, so nothing of an earlier text can be read
// through it. One holder at a time; any thread.
class PooledParser {
public:
    // One for a text of `bytes`: the smallest kept one that holds it
    // without growing, else the largest (0: the largest).
    explicit PooledParser(size_t bytes = 0);
    ~PooledParser();
    PooledParser(const PooledParser&) = delete;
    PooledParser& operator=(const PooledParser&) = delete;
    simdjson::dom::parser& operator*() const { return *m_parser; }
    simdjson::dom::parser* operator->() const { return m_parser.get(); }
    // Tests: how many parsers wait in the pool; and empties it.
    static int pooledForTests();
    static void drainPoolForTests();

private:
    std::unique_ptr<simdjson::dom::parser> m_parser;
};

// Thrown by qtValueOf for a value Qt's parser would not give.
struct Declined {};

QJsonValue qtValueOf(const simdjson::dom::element& e);
quint64 hashOf(const simdjson::dom::element& e);
// The same hash of a value about to be written: a record written and read
// back by simdjson hashes as it does here.
quint64 hashOf(const OrderedJson& v);

// A member of a record as a store's reader takes it: a JSON value, or, read
// straight from simdjson's tree, its string (a JSON value of a string costs
// an allocation more than the string).
struct Field {
    QJsonValue json{QJsonValue::Undefined};
    std::optional<QString> string;
    Field() = default;
    Field(QJsonValue v) : json(std::move(v)) {}
    static Field ofString(QString s) {
        Field f;
        f.string = std::move(s);
        return f;
    }
    static Field of(const simdjson::dom::element& e);
    bool isString() const { return string || json.isString(); }
    QString toString() const { return string ? *string : json.toString(); }
    // Absent or null.
    bool missing() const { return !string && (json.isUndefined() || json.isNull()); }
    // The Qt value (a string made one).
    QJsonValue value() const { return string ? QJsonValue(*string) : json; }
};

// Every member of an object element into the fields its `slot` names
// (nullptr: a member the record does not have); a repeated name: the last counts.
// `shared`, when given, may answer a string member with a copy held
// elsewhere (nullptr: none), taken instead of a text of its own.
void readFields(const simdjson::dom::element& object, const std::function<Field*(std::string_view key)>& slot,
                const std::function<const QString*(std::string_view text)>& shared = nullptr);

using ItemReader = std::function<void(const simdjson::dom::element& item)>;

// A document read with its large list member apart: every other root
// member as a Qt value in `head`, the items of the member (its last
// occurrence counts, as with Qt) handed to the reader one by one.
struct Split {
    QJsonObject head;
    // The member is there and a list.
    bool hasList = false;
    // That list is the one at root member `outsideAt`, whose items the caller holds.
    bool listOutside = false;
};
// nullopt: the text is not a JSON object simdjson takes, or holds a value
// Qt's parser would not give, or the reader declined an item; the caller
// then reads it with Qt.
std::optional<Split> readSplit(const QByteArray& utf8, const QString& member, const ItemReader& item, int outsideAt = -1);

}  // namespace SimdJson
