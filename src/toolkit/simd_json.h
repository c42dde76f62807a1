#pragma once
// simdjson's tree read as Qt's parser reads it, and a hash of a value that
// equal values share (object members in any order, numbers as doubles, as
// QJsonValue compares them), so large stored and synced documents can be
// compared record by record without building Qt's JSON tree for each.

#include <QJsonValue>
#include <QtGlobal>

class OrderedJson;

namespace simdjson::dom {
class element;
}

namespace SimdJson {

// Thrown by qtValueOf for a value Qt's parser would not give.
struct Declined {};

QJsonValue qtValueOf(const simdjson::dom::element& e);
quint64 hashOf(const simdjson::dom::element& e);
// The same hash of a value about to be written: a record written and read
// back by simdjson hashes as it does here.
quint64 hashOf(const OrderedJson& v);

}  // namespace SimdJson
