#pragma once
// A document stored as one row per record. The document's own members (its
// stamp, members no store names) go in a head row; every record of a member
// that holds records (a list of records with ids, a map of records, a single
// value) goes in a row of its own, keyed by its member and its slot (the id,
// the map key). A save writes only the rows that changed, and a row that is
// damaged costs only its own record.
//
// Pure functions: they run on worker threads.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "toolkit/simd_json.h"

class OrderedJson;

namespace RecordRows {

enum class Kind : int { list = 0, map = 1, value = 2 };

struct Row {
    QString member;
    // The record's id in a list, its key in a map, empty for a value member.
    QString slot;
    Kind kind = Kind::list;
    // Order within the member; rows are read back in this order.
    double ord = 0;
    // The record's JSON text.
    QByteArray bytes;
    // Its value is the stored row's of the same id (bytes left empty): a
    // split told which records may differ writes only those.
    bool asStored = false;
};

// Rows are found by member and slot.
QString idOf(const QString& member, const QString& slot);

struct Stored {
    // The head row's text; empty when the document has none.
    QByteArray head;
    QHash<QString, Row> rows;
    bool isEmpty() const { return head.isEmpty() && rows.isEmpty(); }
};

// A document's members that hold records, and of which kind.
struct Member {
    QString name;
    Kind kind = Kind::list;
};

// What a save writes: the head (when it changed), the rows that changed and
// the ids of the rows that went.
struct Change {
    std::optional<QByteArray> head;
    QList<Row> put;
    QStringList drop;
    bool isEmpty() const { return !head && put.isEmpty() && drop.isEmpty(); }
};

// The rows of a document (ords still 0) and its head.
struct Split {
    QByteArray head;
    QList<Row> rows;
};
// What a split may take as stored: every record of one list member whose id
// is not among `differ` has the value of its row in `stored`.
struct Known {
    QString member;
    const QSet<QString>* differ = nullptr;
    const Stored* stored = nullptr;
};
Split split(const OrderedJson& document, const QList<Member>& members, const Known* known = nullptr);

// What turns the stored rows into the split document. A row whose text
// changed but reads as the same value is left as it is, so a record this
// version only carries keeps its bytes.
Change diff(const Stored& stored, const Split& next);

// Applies a change to the rows as they are held in memory.
void apply(Stored& stored, const Change& change);

// The document's text again, members in their stored order, records in
// theirs. Rows of a member the head does not name come last.
QByteArray assemble(const Stored& stored);

// The document read as assemble() makes its text, with one list member
// apart (SimdJson::readSplit): its records are parsed row by row, in their
// order, without the whole text being made and parsed. nullopt where
// readSplit declines (the caller then reads the assembled text).
std::optional<SimdJson::Split> readSplit(const Stored& stored, const QString& member, const SimdJson::ItemReader& item);
// The same with the member's records cut into as many runs of neighbours as
// there are readers, each run read by its own reader on a worker of its own
// (the first on this thread); the caller joins what they read in order.
// Every reader must be safe to run beside the others.
std::optional<SimdJson::Split> readSplit(const Stored& stored, const QString& member, const QList<SimdJson::ItemReader>& items);

// Whether a row's text is one JSON value (a damaged row is kept aside).
bool readable(const QByteArray& bytes);

}  // namespace RecordRows
