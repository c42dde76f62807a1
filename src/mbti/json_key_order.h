#pragma once
// Key order of the objects in a JSON text. QJsonObject sorts its keys, but
// some of our asset maps are defined to keep the order of the file; the
// values are still read through QJsonDocument and this only supplies the
// order.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class JsonKeyOrder {
public:
    // Scans a text that QJsonDocument has already accepted. On a text it
    // cannot follow, the result is empty (every look-up gives no keys).
    static JsonKeyOrder scan(const QByteArray& text);

    // The member names of the object at this node, in file order (first
    // occurrence of a repeated name).
    const QStringList& keys() const { return m_keys; }
    // The node under an object member or an array index; an empty node when
    // there is none.
    const JsonKeyOrder& member(const QString& key) const;
    const JsonKeyOrder& at(qsizetype index) const;

    // The given keys sorted into file order; keys the scan did not see keep
    // their relative order after the known ones.
    QStringList ordered(const QStringList& keys) const;

private:
    friend class JsonKeyScanner;
    QStringList m_keys;
    std::vector<std::shared_ptr<JsonKeyOrder>> m_children;  // one per key (object) or per item (array)
    static const JsonKeyOrder& empty();
};
